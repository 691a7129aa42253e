#pragma once
// The one place where setup learns what device management decided for this
// computer. It starts the enrollment client once per launch in the way the
// run needs (gatherActivationInfo), relays network reachability to it in the
// first-boot run, and answers every question about the configuration from
// what the client holds, with the fixed source key and default of each.
// Some answers can be forced on internal builds by a debug value or a
// firmware variable; those and the client's device facts are worked out
// once the client knows them, and kept. No question blocks on the facts:
// before they come it answers the defaults, and the escrow completion is
// called when they come instead of at once.
//
// Made once per process (sharedManager) by the state object, which sets the
// two modes and then calls gatherActivationInfo. Queries come from any
// thread; the observers run on the main queue.

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/notify/NotificationToken.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::sso {
class SingleSignOnService;
}
class SetupStateManager;
class SoftwareUpdateManager;

class CloudConfigurationManager final : public CloudConfigurationManagerProtocol,
                                        public std::enable_shared_from_this<CloudConfigurationManager> {
public:
    // The reachability notifications of the network subsystem, observed by name.
    static constexpr const char* kInternetReachableNotification = "kNetworkingManagerInternetReachableNotification";
    static constexpr const char* kInternetUnreachableNotification = "kNetworkingManagerInternetUnreachableNotification";

    // The process's manager, on the process's enrollment client.
    static std::shared_ptr<CloudConfigurationManager> sharedManager();
    // Without a single-sign-on service the credential step has nothing to do.
    explicit CloudConfigurationManager(std::shared_ptr<platform::enrollment::EnrollmentClient> client,
                                       std::shared_ptr<platform::sso::SingleSignOnService> ssoService = nullptr);
    ~CloudConfigurationManager() override;

    void setInForcedEnrollmentMode(bool forced) override { inForcedEnrollmentMode_ = forced; }
    bool inForcedEnrollmentMode() const override { return inForcedEnrollmentMode_; }
    void setInMDMMigrationMode(bool migration) override { inMDMMigrationMode_ = migration; }
    bool inMDMMigrationMode() const override { return inMDMMigrationMode_; }
    void gatherActivationInfo(bool perUserRun) override;
    bool hasCompletedActivationRecordCheck() const { return hasCompletedActivationRecordCheck_; }

    // The configuration as the client holds it.
    std::optional<platform::Value> cloudConfiguration() const;
    std::optional<platform::Error> cloudConfigurationError() const;
    bool isManaged() const override;
    // The remote-management panes, forwarded to the enrollment client.
    void setCurrentViewControllerPhase(CloudConfigurationWelcomePhase phase) override;
    bool flowItemAllowsNavigatingBackForPhase(CloudConfigurationWelcomePhase phase) const override;
    bool flowItemNeedsToRunForPhase(CloudConfigurationWelcomePhase phase) const override;
    // The enrollment client, whose screens the remote-management panes host.
    const std::shared_ptr<platform::enrollment::EnrollmentClient>& enrollmentClient() const { return client_; }
    bool shouldShowRemoteManagementPane() const;
    bool shouldSkipOptionalSoftwareUpdate() const;
    bool isDeviceRegisteredForZelt() const;
    bool isAllowedToSkipNetworkSetup() const override;
    bool shouldDoManagedMigration() const override;
    void whenConfigurationKnownForFirstPane(std::function<void()> known) override;
    bool shouldAutoAdvance() const override;
    std::optional<std::string> region() const override;
    std::optional<std::string> language() const override;

    std::optional<std::string> loginUsername() const override;
    void setLoginUsername(std::optional<std::string> username) override;
    std::optional<platform::Secret> loginPassword() const override;
    void setLoginPassword(std::optional<platform::Secret> password) override;
    std::optional<std::string> loginFullname() const override;
    void setLoginFullname(std::optional<std::string> fullname) override;
    bool lockCloudConfigProvidedValuesForLocalAccount() const override;
    void setLockCloudConfigProvidedValuesForLocalAccount(bool lock) override;

    int userCreationType() const override;
    bool vornelAdminAccountCreated() const override { return vornelAdminAccountCreated_; }
    // Set when management's user creation made an administrator.
    void setVornelAdminAccountCreated(bool created) { vornelAdminAccountCreated_ = created; }
    // The setup information's "Users", handed on unread.
    std::optional<platform::Value> userCreationDictionaries() const;
    bool is403FlowUsed() const override;

    PlatformSSOContext platformSSOContext() const override;
    void setPlatformSSOContext(PlatformSSOContext context) override;
    bool shouldCreatePlatformSSOUser() const override;
    void migrateSSOCredentialsWithCompletionHandler(std::function<void(bool needsToRun)> completion) override;

    // Enrollment completion: what management asked for once the computer is
    // enrolled (the required update, the default deferred update, or its
    // users), on a thread of its own as it may wait for the daemon.
    void setSetupStateManager(SetupStateManager* state) override;
    void zeltEnrollmentCompleted();
    bool deferredMandatorySoftwareUpdateRequired() const;
    void finishCloudConfigurationForUserWithUUID(const std::string& uuid,
                                                 std::function<void(std::optional<platform::Error>)> reply) override;
    // The management-required update failed: the flow no longer asks for it.
    void mdmSoftwareUpdateFailed();
    std::optional<platform::Error> enrollmentError() const;
    std::optional<std::string> updateProductMarketingVersion() const;
    std::optional<std::string> updateBuildVersion() const;
    bool mdmDeclinedToOverrideUpdate() const;
    // The setup information's entry naming the update management requires.
    static constexpr const char* kRequiredSoftwareUpdateKey = "RequiredSoftwareUpdate";

    bool shouldForceFDEForZelt() const override;
    bool shouldShowFDERecoveryKey() const override;
    void getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) override;

private:
    void observeFirstBootNotifications();
    void recordRequiredUpdate(const platform::Value& required);
    void createUsersIfSpecified();
    std::shared_ptr<SetupStateManager> setupStateManager() const;
    std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager() const;
    std::optional<platform::Value> setupInformation() const;
    std::optional<std::string> setupInformationText(std::string_view key) const;
    bool setupInformationFlag(std::string_view key) const;
    // The client's disk-encryption answer: (force, force and recovery key).
    std::pair<bool, bool> fdePolicy() const;
    // The escrow redirect, once the client knows its facts.
    void escrowRedirect(const EscrowRedirectReply& reply) const;

    const std::shared_ptr<platform::enrollment::EnrollmentClient> client_;
    const std::shared_ptr<platform::sso::SingleSignOnService> ssoService_;
    std::atomic<bool> inForcedEnrollmentMode_{false};
    std::atomic<bool> inMDMMigrationMode_{false};
    std::atomic<bool> inMiniDrummet_{false};
    std::atomic<bool> hasCompletedActivationRecordCheck_{false};
    std::atomic<bool> vornelAdminAccountCreated_{false};
    std::atomic<bool> askedForActivationRecord_{false};
    std::vector<platform::NotificationToken> blockNotificationObservers_;

    mutable std::mutex mutex_;
    std::optional<std::string> overrideLoginUsername_;
    std::optional<platform::Secret> overrideLoginPassword_;
    std::optional<std::string> overrideLoginFullname_;
    std::optional<bool> overridePrimaryAccountLockValues_;
    PlatformSSOContext platformSSOContext_;
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::optional<platform::Error> enrollmentError_;
    std::optional<std::string> updateProductMarketingVersion_;
    std::optional<std::string> updateBuildVersion_;
    bool mdmDeclinedToOverrideUpdate_ = false;
    platform::NotificationToken enrollmentCompletedObserver_;

    // Worked out once, then kept.
    mutable std::once_flag autoAdvanceOverrideOnce_, fakeZeltOnce_, managedMigrationOnce_, fdeOnce_, escrowOnce_;
    mutable bool autoAdvanceOverride_ = false;
    mutable bool fakeZelt_ = false;
    mutable bool managedMigration_ = false;
    mutable std::pair<bool, bool> fde_{false, false};
    mutable std::uint64_t escrowMode_ = 0;
    mutable std::optional<std::string> escrowLocation_;
    mutable std::optional<platform::Error> escrowError_;
};
