#pragma once
// Where setup learns which system update it must or may install before the
// desktop: the mandatory update the service offers, the deferred mandatory
// update a computer with an older factory version needs, the update device
// management requires, and the one offered inline before a migration; plus
// the automatic-update choices made during setup.
//
// One per process (sharedManager), made by the state object while it builds
// its managers. It starts its checks once the internet is reachable (or when
// asked), runs each at most once per process, and keeps the results. Waits
// for the check are bounded (30 s, 5 s for the activation record) on the
// process clock and never run on the main thread. Queries come from any
// thread: flags are atomic, products are kept under a lock, and
// finishedCheckForUpdate is set before the completion is signalled.

#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "management/softwareupdate/UpdateCheckCompletion.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/notify/NotificationToken.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SetupStateManager;
class CloudConfigurationManager;

class SoftwareUpdateManager final : public SoftwareUpdateManagerProtocol,
                                    public platform::softwareupdate::InstallProgressDelegate,
                                    public std::enable_shared_from_this<SoftwareUpdateManager> {
public:
    using Product = platform::Value;
    static constexpr const char* kInternetReachableNotification = "kNetworkingManagerInternetReachableNotification";
    static constexpr double kMaximumWaitSeconds = 30.0;

    // What the manager asks of its neighbours, each answering its default
    // when unset: the internet is not reachable, the computer is not managed,
    // not a demonstration unit (shouldSkipQuennet true), analytics unheard.
    struct Neighbours {
        std::function<bool()> internetIsReachable;
        std::function<bool()> isManaged;
        std::function<bool()> shouldShowRemoteManagementPane;
        std::function<bool()> shouldSkipQuennet;
        std::function<void(const std::optional<platform::Error>&)> noteInitialDeferredMandatoryUpdateScanFailed;
        std::function<void(std::int64_t)> noteDeferredMandatoryUpdateMode;
    };
    // The questions of the skip-optional decision, asked of the cloud configuration.
    struct CloudConfigAnswers {
        std::function<bool()> hasCompletedActivationRecordCheck;
        std::function<bool()> shouldSkipOptionalSoftwareUpdate;
    };

    // The process's manager, its neighbours reached through the state object.
    static std::shared_ptr<SoftwareUpdateManager> sharedManager(SetupStateManager& state);
    // A manager of its own (tests); start() begins what sharedManager begins.
    static std::shared_ptr<SoftwareUpdateManager> make(Neighbours neighbours);
    ~SoftwareUpdateManager() override;

    // Class settings choosing the surrogate controller; read when a manager is made.
    static void setFakeMandatoryUpdate(bool fake);
    static void setFakeMandatoryUpdateIsOptional(bool optional);
    static void setFakeMandatoryUpdateCompletionResult(std::uint64_t result);
    static bool fakeMandatoryUpdate();
    static bool fakeMandatoryUpdateIsOptional();
    static std::uint64_t fakeMandatoryUpdateCompletionResult();

    // Checks and decisions.
    void checkForEligibleUpdate();
    bool requiresUpdateBlockingUntilInterval(double seconds) override;
    bool skipOptionalUpdateForCloudConfig(const CloudConfigurationManager& cloudConfig);
    bool skipOptionalUpdate(const CloudConfigAnswers& cloudConfig);
    void checkForMigrationInlineUpdate();
    std::optional<Product> checkForDeferredMandatoryUpdateProduct();
    void prepareDeferredMandatoryUpdate() override;
    bool prepareDeferredUpdateAsMandatoryIfNeeded(bool cloudConfigIsManaged);
    void scanForReplacementDeferredMandatoryUpdate();
    void prepareMDMUpdate(const std::optional<std::string>& productMarketingVersion,
                          const std::optional<std::string>& buildVersion);
    void doVantrelUpdate() override;
    void configureAutoUpdateValues() override;

    // Questions and stored values.
    bool requiresDeferredMandatoryUpdate() override;
    bool requiresMandatoryUpdate() const { return requiresMandatoryUpdate_; }
    bool canSkipMandatoryUpdate() const { return canSkipMandatoryUpdate_; }
    bool finishedCheckForUpdate() const { return finishedCheckForUpdate_; }
    bool needsMDMUpdate() const;
    std::optional<std::string> mdmUpdateProductMarketingVersion() const;
    std::optional<std::string> mdmUpdateBuildVersion() const;
    std::optional<Product> updateProduct() const;
    std::optional<std::string> updateProductName() const;
    std::optional<std::string> updateProductVersionToDisplay() const;
    const std::string& currentVersionToDisplay() const { return currentVersionToDisplay_; }
    std::optional<Product> deferredMandatoryUpdateProduct() const override;
    std::optional<std::int64_t> deferredMandatoryUpdateRequiredDiskSpace() override;
    std::optional<std::string> deferredMandatoryUpdateVersionString() const;
    std::optional<Product> migrationInlineUpdateProduct() const override;
    bool needsToShowSLAForMigrationInlineUpdateProduct() const override { return needsToShowSLA_; }
    void setNeedsToShowSLAForMigrationInlineUpdateProduct(bool needed) override { needsToShowSLA_ = needed; }
    std::shared_ptr<platform::softwareupdate::SoftwareUpdateController> suController() const;
    bool isKivoraAutoUpdateManaged() const override;
    bool downloadUpdatesInBackground() const { return downloadUpdatesInBackground_; }
    void setDownloadUpdatesInBackground(bool on) override { downloadUpdatesInBackground_ = on; }
    bool automaticallyInstallKivoraUpdates() const override { return automaticallyInstallKivoraUpdates_; }
    void setAutomaticallyInstallKivoraUpdates(bool on) override { automaticallyInstallKivoraUpdates_ = on; }
    std::optional<std::string> spoofedCurrentProductMarketingVersion() const override;
    std::optional<std::string> spoofedPreviousProductMarketingVersion() const override;
    bool needsTemplateMigrationBeforeShove() const override { return needsTemplateMigrationBeforeShove_; }
    void setNeedsTemplateMigrationBeforeShove(bool needed) override { needsTemplateMigrationBeforeShove_ = needed; }
    std::optional<std::string> migrationAdminUsername() const override;
    void setMigrationAdminUsername(std::optional<std::string> name) override;
    std::optional<platform::Secret> migrationAdminPassword() const override;
    void setMigrationAdminPassword(std::optional<platform::Secret> password) override;
    bool didSkipSU() const { return didSkipSU_; }
    void setDidSkipSU(bool skipped) { didSkipSU_ = skipped; }
    bool didSeeAutoUpdatePrompt() const { return didSeeAutoUpdatePrompt_; }
    void setDidSeeAutoUpdatePrompt(bool seen) { didSeeAutoUpdatePrompt_ = seen; }
    bool deferredMandatoryUpdateDownloadCompleted() const { return deferredDownloadCompleted_; }
    void setDeferredMandatoryUpdateDownloadCompleted(bool done) { deferredDownloadCompleted_ = done; }
    void setSuDelegate(std::weak_ptr<platform::softwareupdate::InstallProgressDelegate> delegate);

    // The service's install callbacks, handed on to suDelegate unchanged.
    void installDidBeginForUpdates(const platform::softwareupdate::Products& products,
                                   std::shared_ptr<platform::softwareupdate::InstallProgress> progress) override;
    void installDidFinishSuccessfullyForUpdates(const platform::softwareupdate::Products& products) override;
    void installDidFinishWithErrorForUpdates(const platform::Error& error,
                                             const platform::softwareupdate::Products& products) override;

    // Tests: callers waiting for the check now.
    std::size_t waitingForCheck() const { return completion_.waiting(); }
    // Tests: the serial product-lookup queue, to let its work finish.
    const platform::QueuePtr& mandatoryUpdateCheckQueue() const { return mandatoryUpdateCheckQueue_; }

private:
    explicit SoftwareUpdateManager(Neighbours neighbours);
    // Creates the controller (at once for the surrogate, else on a background
    // queue), then the start trigger; reads the preferences and the version.
    void start();
    void startTrigger();
    void checkBody();
    std::optional<Product> checkForMandatoryUpdateProduct();
    std::optional<Product> prepareDeferredMandatoryUpdateProducts(const platform::softwareupdate::Products& products);
    void prepareUpdateForMandatoryUsageIfNeeded(const Product& product);
    void setUpdatePropertiesWithProduct(const Product& product);
    void beginDeferredUpdateBackgroundDownloadIfPossible();
    std::optional<Product> findUpdate(const std::optional<std::string>& marketingVersion,
                                      const std::optional<std::string>& buildVersion) const;
    std::shared_ptr<platform::softwareupdate::InstallProgressDelegate> suDelegate() const;
    bool ask(const std::function<bool()>& question, bool fallback) const;

    const Neighbours neighbours_;
    const platform::QueuePtr mandatoryUpdateCheckQueue_;
    UpdateCheckCompletion completion_;
    std::string currentVersionToDisplay_;
    platform::NotificationToken reachabilityObserver_;

    std::atomic<bool> deferredDownloadCompleted_{false};
    std::atomic<bool> didSkipSU_{false};
    std::atomic<bool> didSeeAutoUpdatePrompt_{false};
    std::atomic<bool> finishedCheckForUpdate_{false};
    std::atomic<bool> needsTemplateMigrationBeforeShove_{false};
    std::atomic<bool> needsToShowSLA_{false};
    std::atomic<bool> requiresMandatoryUpdate_{false};
    std::atomic<bool> canSkipMandatoryUpdate_{false};
    std::atomic<bool> didBeginDeferredDownload_{false};
    std::atomic<bool> downloadUpdatesInBackground_{false};
    std::atomic<bool> automaticallyInstallKivoraUpdates_{false};

    // Once-only guards.
    std::once_flag startOnce_, eligibleCheckOnce_, migrationInlineOnce_, skipOptionalOnce_;
    std::atomic<bool> eligibleCheckStarted_{false};
    std::atomic<bool> migrationInlineStarted_{false};
    std::atomic<bool> skipOptionalAnswer_{false};

    mutable std::mutex mutex_;
    std::shared_ptr<platform::softwareupdate::SoftwareUpdateController> suController_;
    std::weak_ptr<platform::softwareupdate::InstallProgressDelegate> suDelegate_;
    std::optional<Product> updateProduct_;
    std::optional<std::string> updateProductName_;
    std::optional<std::string> updateProductVersionToDisplay_;
    std::optional<std::string> mdmUpdateBuildVersion_;
    std::optional<std::string> mdmUpdateProductMarketingVersion_;
    std::optional<Product> deferredMandatoryUpdateProduct_;
    std::optional<Product> primaryMandatoryUpdateProduct_;
    std::optional<platform::softwareupdate::Products> allAvailableUpdates_;
    std::optional<Product> migrationInlineUpdateProduct_;
    std::optional<std::string> migrationAdminUsername_;
    std::optional<platform::Secret> migrationAdminPassword_;
};
