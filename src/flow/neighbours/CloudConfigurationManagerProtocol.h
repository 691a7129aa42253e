#pragma once
// The device-enrollment configuration (management subsystem; one
// process-wide instance). The state object sets the two modes and starts
// gathering the activation information, in that order. Every query answers
// at once from what the enrollment client holds, from any thread; before the
// configuration arrived (first boot: once the network is reachable) they
// answer from an absent configuration: nothing, false, 0.

#include "platform/enrollment/PlatformSSOContext.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SetupStateManager;

// The remote-management pane phase handed to the enrollment client.
enum class CloudConfigurationWelcomePhase : std::int64_t { None = 0, Phase1 = 1, Phase2 = 2 };

class CloudConfigurationManagerProtocol {
public:
    // The in-process notification posted when the configuration has arrived.
    static constexpr const char* notificationNameCloudConfigurationReceived =
        "HXCloudConfigurationReceivedNotification";
    // ... and when fetching it failed.
    static constexpr const char* notificationNameCloudConfigurationFailed = "HXCloudConfigurationFailedNotification";

    virtual ~CloudConfigurationManagerProtocol() = default;
    virtual void setInForcedEnrollmentMode(bool forced) = 0;
    virtual void setInMDMMigrationMode(bool migration) = 0;
    // The launch is a forced enrollment / a management migration.
    virtual bool inForcedEnrollmentMode() const = 0;
    virtual bool inMDMMigrationMode() const = 0;
    virtual void gatherActivationInfo(bool perUserRun) = 0;
    // The machine is under device management.
    virtual bool isManaged() const = 0;
    // The remote-management panes: the phase whose pane is shown (None once
    // it is left), and the enrollment client's answers for a phase.
    virtual void setCurrentViewControllerPhase(CloudConfigurationWelcomePhase phase) = 0;
    virtual bool flowItemAllowsNavigatingBackForPhase(CloudConfigurationWelcomePhase phase) const = 0;
    virtual bool flowItemNeedsToRunForPhase(CloudConfigurationWelcomePhase phase) const = 0;
    // Who setup's own account is to be: 0 an administrator, 1 a standard
    // user, 2 none (device management made its own administrator). Without
    // such an administrator it is 0.
    virtual int userCreationType() const { return 0; }
    // Device management's user creation made an administrator.
    virtual bool vornelAdminAccountCreated() const = 0;
    // The enrollment's single-sign-on context asks its own panes to create
    // the account (false without a context).
    virtual bool shouldCreatePlatformSSOUser() const { return false; }
    // The enrollment forces disk encryption on.
    virtual bool shouldForceFDEForZelt() const = 0;
    // The enrollment asks for the disk-encryption recovery key to be shown.
    virtual bool shouldShowFDERecoveryKey() const = 0;
    // Where the personal recovery key is escrowed: the redirect mode (0 none,
    // 1 device management), the storage location shown to the user, or the
    // error when the information is unavailable. Called once, from any thread.
    using EscrowRedirectReply = std::function<void(std::uint64_t mode, std::optional<std::string> location,
                                                   std::optional<platform::Error> error)>;
    virtual void getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) = 0;
    // Panes move on by themselves (device management's unattended setup).
    virtual bool shouldAutoAdvance() const = 0;
    // The configuration's "Region" / "Language" when it is a string; nothing
    // before the configuration arrived.
    virtual std::optional<std::string> region() const { return std::nullopt; }
    virtual std::optional<std::string> language() const = 0;
    // Whether the person may go on without a network: in the per-user run
    // unless enrollment is forced or a managed migration runs; otherwise
    // unless the machine is registered for the enrollment programme.
    virtual bool isAllowedToSkipNetworkSetup() const = 0;
    // Whether a managed migration applies (worked out once per process).
    virtual bool shouldDoManagedMigration() const = 0;
    // Calls `known` once the configuration the skip keys come from is in
    // hand for the flow's first pane: at once in the first-boot run (its
    // configuration comes only once the network is reachable) and on a
    // machine that is not managed; on a managed machine in the per-user run,
    // when the fetch begun at start has ended (within the fetch's bound).
    // Never on the caller's stack when it must wait; any thread.
    virtual void whenConfigurationKnownForFirstPane(std::function<void()> known) { known(); }

    // The first account's preset values, and whether they are locked. A set
    // value replaces the preset one for the rest of the run; setting nothing
    // falls back to the preset again (the lock, once set, stays).
    virtual std::optional<std::string> loginUsername() const = 0;
    virtual void setLoginUsername(std::optional<std::string> username) = 0;
    virtual std::optional<platform::Secret> loginPassword() const = 0;
    virtual void setLoginPassword(std::optional<platform::Secret> password) = 0;
    virtual std::optional<std::string> loginFullname() const = 0;
    virtual void setLoginFullname(std::optional<std::string> fullname) = 0;
    virtual bool lockCloudConfigProvidedValuesForLocalAccount() const = 0;
    virtual void setLockCloudConfigProvidedValuesForLocalAccount(bool lock) = 0;

    // Management asks that the user be authenticated while the device is
    // configured (the single-sign-on registration runs before enrolment).
    virtual bool is403FlowUsed() const { return false; }

    // The single-sign-on registration context carried between panes.
    using PlatformSSOContext = std::shared_ptr<const platform::enrollment::PlatformSSOContext>;
    virtual PlatformSSOContext platformSSOContext() const = 0;
    virtual void setPlatformSSOContext(PlatformSSOContext context) = 0;
    // After a user-session change: runs the single-sign-on user-registration
    // step without registering, keeps the context it ends with, and answers
    // whether it needs to run. The reply comes once, on any thread.
    virtual void migrateSSOCredentialsWithCompletionHandler(std::function<void(bool needsToRun)> completion) = 0;

    // The state object the manager reaches its neighbours through (the daemon,
    // the account and update managers); set when the state object makes it.
    virtual void setSetupStateManager(SetupStateManager* /*state*/) {}
    // The account panes made the primary account with this UUID: the
    // enrollment client records a manual account creation. The reply comes
    // once, from another thread, never with an error.
    virtual void finishCloudConfigurationForUserWithUUID(const std::string& /*uuid*/,
                                                         std::function<void(std::optional<platform::Error>)> reply) {
        reply(std::nullopt);
    }
};
