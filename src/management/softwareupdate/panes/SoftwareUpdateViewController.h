#pragma once
// The one pane that shows, downloads and installs a system update during
// setup. Every update flow item makes it with the process's update manager
// and a mode (SoftwareUpdatePaneMode) and keeps it for the run, so what it
// fetched (token, credentials) and whether it already started survive Back.
//
// Protocol: the item makes it, sets what it has (lifecycle manager, cloud
// configuration, tasks before the first login, Wi-Fi model, target user and
// password); the window shows it; Next (pressed by the person, by the 60-s
// countdown on a computer registered for automatic enrollment, or at once in
// the deferred modes) gets what the installation needs off the main thread
// and starts it through the manager's update controller; the controller's
// callbacks (forwarded by the manager, which holds the pane as its delegate)
// move the progress bar; a failure shows the failure alert, whose answers
// retry, go to the Wi-Fi pane, postpone, go back or shut down.
//
// Threads: interface work on the main thread; tokens, prompts' follow-ups,
// network restoration and the service calls on a user-initiated global
// queue; the install callbacks arrive on the service's queue and move their
// view work to the main queue. The administrator password and the bootstrap
// token are secrets: never logged, handed to the service beside the options,
// and dropped once the installation has begun.

#include "app/panes/PelwickViewController.h"
#include "management/softwareupdate/panes/SoftwareUpdateFailureAlert.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneMode.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CloudConfigurationManager;
class FrankenDrummetManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXSAConnectionProtocol;
class NetworkingManagerProtocol;
class PreloginTasksManagerProtocol;
class SoftwareUpdateManager;
class WiFiManagerProtocol;

namespace platform {
class Timer;
namespace enrollment {
class EnrollmentClient;
}
namespace power {
class PowerSourceWatch;
}
namespace ui {
class Alert;
class Button;
class ImageView;
class ProgressIndicator;
class TextField;
class View;
}  // namespace ui
}  // namespace platform

class SoftwareUpdateViewController : public PelwickViewController,
                                     public platform::softwareupdate::InstallProgressDelegate {
public:
    static constexpr const char* kIdentifier = "SoftwareUpdate";
    static constexpr const char* kInterfaceName = "SoftwareUpdateViewController";
    // Accessibility identifiers of the pane's controls.
    static constexpr const char* kLandingView = "SoftwareUpdateLanding";
    static constexpr const char* kProgressView = "SoftwareUpdateProgress";
    static constexpr const char* kProgressBar = "SoftwareUpdateProgressBar";
    static constexpr const char* kProgressState = "SoftwareUpdateProgressState";
    static constexpr const char* kProgressMessage = "SoftwareUpdateProgressMessage";
    static constexpr const char* kUpdateLaterButton = "Update Later";
    static constexpr const char* kMandatoryUpdateTextField = "SoftwareUpdateDetails";
    static constexpr const char* kAutoUpdateTextField = "SoftwareUpdateCountdown";
    static constexpr const char* kLogoView = "SoftwareUpdateLogo";

    static constexpr std::int64_t kAutoInstallSeconds = 60;
    static constexpr unsigned kNetworkRestoreSeconds = 120;
    // A service that reports no progress for this long has failed.
    static constexpr platform::Duration kProgressSilenceBound = std::chrono::minutes(2);
    // How long a token request may take before the pane goes on without one.
    static constexpr platform::Duration kTokenWait = std::chrono::minutes(2);
    static constexpr std::uint32_t kInvalidUID = 2147483647;

    // What the pane reaches beyond the update manager; each unset entry
    // answers its default (no token, nobody to shut down, nothing noted, the
    // internet unreachable, nothing to prepare before a template migration).
    struct Services {
        std::shared_ptr<platform::enrollment::EnrollmentClient> enrollmentClient;
        std::shared_ptr<HXSAConnectionProtocol> systemAdministration;
        std::shared_ptr<HXAnalyticsManagerProtocol> analytics;
        std::shared_ptr<NetworkingManagerProtocol> networking;
        std::function<void()> prepareShoveAndTemplateMigration;
    };

    SoftwareUpdateViewController(std::shared_ptr<SoftwareUpdateManager> manager, SoftwareUpdatePaneMode mode,
                                 Services services);
    ~SoftwareUpdateViewController() override;
    // initWithSoftwareUpdateManager:mode:
    static std::shared_ptr<SoftwareUpdateViewController> make(std::shared_ptr<SoftwareUpdateManager> manager,
                                                              SoftwareUpdatePaneMode mode, Services services);
    // The pane's interface file.
    static std::shared_ptr<platform::ui::View> buildView(platform::ui::ViewController& owner);

    SoftwareUpdatePaneMode updateMode() const { return mode_; }
    bool isDeferredMandatoryUpdateInstallation() const { return ::isDeferredMandatoryUpdateInstallation(mode_); }

    // Set by the flow items.
    void setPelwickManager(std::weak_ptr<FrankenDrummetManagerProtocol> manager) { pelwickManager_ = std::move(manager); }
    void setCloudConfigurationManager(std::shared_ptr<CloudConfigurationManager> manager);
    void setPreLoginTasksManager(std::weak_ptr<PreloginTasksManagerProtocol> manager);
    void setWifiManager(std::weak_ptr<WiFiManagerProtocol> manager);
    void setTargetUID(std::uint32_t uid);
    std::uint32_t targetUID() const;
    void setAdminPassword(std::optional<platform::Secret> password);
    bool hasAdminPassword() const;
    bool hasBootstrapToken() const;

    // Pane contract.
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void willBecomeInvisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;

    void didClickUpdateLater();
    void startSoftwareUpdateNow();

    // Failure alerts (any thread; shown on the main thread).
    void presentFailureAlertForError(const platform::Error& error, bool forceNetworkError = false);
    void presentMDMMissingUpdateError();
    void presentMissingUpdateProductError();
    std::shared_ptr<platform::ui::Alert> suErrorAlert() const { return suErrorAlert_; }

    // The power-source watch: enables the power alert's Continue on mains power.
    void monitorPowerStatus();
    void stopMonitoringPowerStatus();
    bool isMonitoringPowerStatus() const { return powerWatch_ != nullptr; }

    // Install-progress delegate (the service's queue).
    void installDidBeginForUpdates(const platform::softwareupdate::Products& products,
                                   std::shared_ptr<platform::softwareupdate::InstallProgress> progress) override;
    void installDidFinishSuccessfullyForUpdates(const platform::softwareupdate::Products& products) override;
    void installDidFinishWithErrorForUpdates(const platform::Error& error,
                                             const platform::softwareupdate::Products& products) override;

    // What the pane shows (main thread).
    std::string progressState() const { return progressState_; }
    std::string progressMessage() const { return progressMessage_; }
    bool progressIsIndeterminate() const { return progressIsIndeterminate_; }
    std::int64_t autoInstallTimeRemaining() const { return autoInstallTimeRemaining_; }
    bool isCountingDown() const { return autoInstallTimer_ != nullptr; }
    bool foregroundDownloadInProgress() const { return foregroundDownloadInProgress_; }
    bool isShowingProgress() const;
    std::optional<platform::Value> updateProduct() const;
    // The text of autoUpdateTextField for `seconds` left.
    static std::string autoInstallAlertMessageForTimeRemaining(std::int64_t seconds);
    std::optional<std::string> makeMandatoryUpdateBodyText() const;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<SoftwareUpdateViewController> self();
    std::weak_ptr<SoftwareUpdateViewController> weakSelf();
    void showInViewHolder(bool progress);
    void startAutoInstallCountdown();
    void tickAutoInstallCountdown();
    void stopAutoInstallCountdown();
    void prepareAndStartDeferredUpdate();
    // Worker thread: fetches the bootstrap token (bounded); the error when none came.
    std::optional<platform::Error> acquireBootstrapToken(const platform::Value& options);
    void prepareForDeferredMandatoryUpdateWithCompletion(std::function<void(bool)> completion);
    void prepareLocalUIDAndPasswordWithCompletion(std::function<void()> completion);
    // Takes the transfer's administrator as the installing user; false when
    // there is none or the account is not here.
    bool useMigrationAdminCredentials();
    bool hasUsableCredentials() const;
    void restoreNetworkThenStart();
    void beginStandardUpdate();
    void beginMDMUpdate();
    void beginDeferredMandatoryUpdate();
    void beginForegroundDownload();
    platform::softwareupdate::InstallCredentials takeCredentials(bool withToken, bool withPassword);
    void showInstallProgress(const std::shared_ptr<platform::softwareupdate::InstallProgress>& progress);
    void refreshProgress();
    void stopObservingProgress();
    void showAlert(const SoftwareUpdateFailureAlertContent& content, std::function<void(long)> answered);
    void answerFailureAlert(SoftwareUpdateFailureKind kind, long returnCode);
    void shutDown();
    void didGetConnectedToACPower();
    std::shared_ptr<platform::softwareupdate::SoftwareUpdateController> updateController() const;

    const std::shared_ptr<SoftwareUpdateManager> manager_;
    const SoftwareUpdatePaneMode mode_;
    const Services services_;
    std::weak_ptr<FrankenDrummetManagerProtocol> pelwickManager_;
    std::shared_ptr<CloudConfigurationManager> cloudConfigurationManager_;
    std::weak_ptr<PreloginTasksManagerProtocol> preLoginTasksManager_;
    std::weak_ptr<WiFiManagerProtocol> wifiManager_;
    bool hasPreLoginTasksManager_ = false;
    bool hasWifiManager_ = false;

    // Shared with the worker threads.
    mutable std::mutex mutex_;
    std::optional<platform::Value> updateProduct_;
    std::optional<std::string> mandatoryMDMUpdateProductMarketingVersion_;
    std::optional<std::string> mandatoryMDMUpdateBuildVersion_;
    std::uint32_t targetUID_ = 0;
    std::optional<platform::Secret> adminPassword_;
    std::optional<platform::Secret> bootstrapToken_;
    std::atomic<bool> foregroundDownloadInProgress_{false};

    // Main thread.
    std::string progressState_;
    std::string progressMessage_;
    bool progressIsIndeterminate_ = true;
    std::int64_t autoInstallTimeRemaining_ = 0;
    std::shared_ptr<platform::Timer> autoInstallTimer_;
    bool didAttemptAutoStart_ = false;
    std::shared_ptr<platform::ui::Alert> suErrorAlert_;
    std::shared_ptr<platform::power::PowerSourceWatch> powerWatch_;
    std::shared_ptr<platform::softwareupdate::InstallProgress> progress_;
    std::shared_ptr<platform::Timer> progressTimer_;
    double lastFraction_ = -1;
    platform::TimePoint lastProgressAt_{};

    // Outlets.
    std::shared_ptr<platform::ui::View> landingView_;
    std::shared_ptr<platform::ui::View> progressView_;
    std::shared_ptr<platform::ui::ProgressIndicator> progressBar_;
    std::shared_ptr<platform::ui::TextField> progressStateField_;
    std::shared_ptr<platform::ui::TextField> progressMessageField_;
    std::shared_ptr<platform::ui::Button> updateLaterButton_;
    std::shared_ptr<platform::ui::TextField> mandatoryUpdateTextField_;
    std::shared_ptr<platform::ui::TextField> autoUpdateTextField_;
    std::shared_ptr<platform::ui::ImageView> logoView_;
};
