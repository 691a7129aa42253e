#pragma once
// The migration hub: runs the ten migration panes inside the setup flow's
// migration pane (its host). It decides which pane fills the host's page and
// builds that page, owns the controller of each pane (made through the pane
// registry, so it needs no pane's header), drives the host's four bottom
// buttons, answers its panes through the parent interface, reads the
// migration daemon's state at start to resume a migration under way,
// unlocks and locks the system's key bag, warns about running on battery,
// shows the alerts that stop a migration from starting, and announces over
// Bluetooth while the source-selection pane shows.
//
// Made with make() and held by shared pointer; everything but
// proceedToNextPane runs on the main thread. Answers of the framework arrive
// on other threads and are moved to the main queue, holding the hub weakly.

#include "flow/neighbours/MigrationCredentials.h"
#include "flow/neighbours/MigrationPanes.h"
#include "migration/hub/HXMigrationProximityHandler.h"
#include "migration/hub/MigrationHubHost.h"
#include "migration/hub/MigrationHubServices.h"
#include "platform/foundation/Error.h"
#include "platform/ipc/SecretDictionary.h"

#include <atomic>
#include <chrono>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CapturingTracepack;
class HXAnalyticsManagerProtocol;
class ManagedMigrationConfigurationProtocol;
class MigrationStateManagerProtocol;
class SoftwareUpdateManagerProtocol;
class QVSoftwareUpdateManagerProtocol;

namespace platform {
class DelayedCall;
class DispatchQueue;
}
namespace platform::power {
class PowerSourceWatch;
}
namespace platform::ui {
class Alert;
class OnboardingTemplateView;
class RadioGroup;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

// A side trip out of the migration panes and back.
enum SideTripKind : std::uint64_t { SideTripWiFi = 0, SideTripLicence = 1, SideTripDeferredUpdate = 2 };
// The update this computer needs before it can take the chosen source.
enum UpdateKind : std::uint64_t { UpdateKindNone = 0, UpdateKindMinor = 1, UpdateKindMajor = 2 };
// The codes of "CannotUseMachineToMigrateErrorDomain", which choose the hub's alerts.
using MigrationAlertCode = std::uint64_t;
inline constexpr const char* kCannotUseMachineToMigrateErrorDomain = "CannotUseMachineToMigrateErrorDomain";

// Pane 1's three choices, in the order they are shown.
enum class WelcomeChoice { None, FromKivoSources, FromWindows, ToAnotherKivo };

// What the hub is made with.
struct WelcomeControllerDependencies {
    std::shared_ptr<const MigrationPaneRegistry> panes;
    std::shared_ptr<MigrationStateManagerProtocol> migrationState;
    std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdate;  // may be absent
    std::shared_ptr<QVSoftwareUpdateManagerProtocol> updateRequirements;  // may be absent
    // Whether the deferred mandatory update has been downloaded; absent: not yet.
    std::function<bool()> deferredMandatoryUpdateDownloadCompleted;
    std::shared_ptr<HXAnalyticsManagerProtocol> analytics;          // may be absent
    MigrationHubServices services;
    std::shared_ptr<HXMigrationProximityHandler> proximityHandler;  // a new one when absent
    // Whether a local user of uid 501 or above is an administrator.
    std::function<bool()> hasAdminUsers;
};

class WelcomeController final : public MigrationPaneParent,
                                public MigrationCredentialsHolder,
                                public MigrationScannerClient,
                                public std::enable_shared_from_this<WelcomeController> {
    struct Token {};

public:
    // How long the key-bag unlock may take before the person is told it failed.
    static constexpr std::chrono::seconds kUnlockTimeout{10};

    // Builds the hub and runs its start decision: the first page the host
    // asks for is already the resumed pane when a migration was under way.
    static std::shared_ptr<WelcomeController> make(std::weak_ptr<MigrationHubHost> host,
                                                   WelcomeControllerDependencies dependencies,
                                                   std::optional<platform::ipc::SecretDictionary> swCredentials);
    WelcomeController(Token, std::weak_ptr<MigrationHubHost> host, WelcomeControllerDependencies dependencies);
    ~WelcomeController() override;
    // The host lets the hub go: it leaves the scanner and drops its panes
    // (which hold it), so that nothing calls it any more.
    void tearDown();

    // --- The daemon's state, read once per process
    // Reads the progress client's values once per process; `done` runs on the
    // main queue when they are there (at once when they already are).
    static void prefetchPrimaryProgressClientValues(std::shared_ptr<MigrationProgressClientProtocol> client,
                                                    std::function<void()> done = {});
    static bool isPrimaryProgressClientValuesPrefetchComplete();
    static MigrationProgressValues primaryProgressClientState();
    // Test only: forgets the values read.
    static void resetPrimaryProgressClientValuesForTesting();

    // --- For the host
    // The page of the current pane, rebuilt on every call; it queues the
    // button refresh. Panes 2 to 10 get a page only while their controller
    // exists; otherwise the previous page stays.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView();
    std::shared_ptr<platform::ui::OnboardingTemplateView> currentTemplateView() const { return templateView_; }
    void viewDidAppear();
    void pressedLeftButton();
    void pressedAlternateButton();
    void returnFromSideTrip(std::uint64_t kind, bool forward);
    void skippingMigration();
    void pelwickWillTransitionTo(const std::string& destination);
    HXMigrationProximityHandler& migrationProximityHandler() { return *proximityHandler_; }
    std::string description() const { return "Welcome"; }

    // --- The parent interface
    void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) override;
    void proceedToNextPane() override;
    void autoPressedRightButton() override;
    void autoPressedLeftButton() override;
    void enableRightButton(bool enabled) override;
    void updateBodyText(std::optional<std::string> text) override;
    void sideTripTo(std::uint64_t kind) override;
    void updateSystem(std::uint64_t kind) override;
    void lockSystem() override;
    void acknowledgeCompletion() override;
    void reportMigrationCrashed(MigrationPaneID paneID) override;
    std::uint64_t finalModeSelected() const override { return finalModeSelected_; }
    MigrationPaneID currentPaneID() const override { return currentPaneID_; }
    bool daemonCrashed() const override { return daemonCrashed_; }
    bool wasCanceled() const override { return wasCanceled_; }
    bool isOriginatingAppPelwick() const override { return isOriginatingAppPelwick_; }
    bool shouldShowTerms() const override { return shouldShowTerms_; }
    bool doneUpdating() const override { return doneUpdating_; }
    std::int64_t cannotStartMigrationError() const override { return cannotStartMigrationError_; }
    void setIsUpdating(bool updating) override { isUpdating_ = updating; }
    void setSwCredentials(platform::ipc::SecretDictionary credentials) override;
    const std::optional<platform::ipc::SecretDictionary>& swCredentials() const { return swCredentials_; }
    MigrationPaneID paneID() const { return paneID_; }
    std::uint64_t originatingApp() const override { return originatingApp_; }
    std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdateManager() const override { return deps_.softwareUpdate; }
    bool isProceedingToProgressPanePostReboot() const { return isProceedingToProgressPanePostReboot_; }
    bool shouldSetupForAlternateButton() const override { return shouldSetupForAlternateButton_; }
    void enableAlternateButton(bool enabled) override;
    bool termsWasShown() const { return termsWasShown_; }
    bool systemIsUnlocked() const { return systemIsUnlocked_; }
    bool bypassWarningAboutACPower() const { return bypassWarningAboutACPower_; }
    bool isObservingPowerSource() const { return powerWatch_ != nullptr; }
    std::shared_ptr<platform::ui::Alert> acPowerAlert() const { return acPowerAlert_; }
    std::vector<platform::Error>& errors() { return errors_; }
    std::vector<platform::Error>& warnings() { return warnings_; }
    platform::Array incompatibleAppInfo() const override { return incompatibleAppInfo_; }
    std::vector<platform::Error> errors() const override { return errors_; }
    std::vector<platform::Error> warnings() const override { return warnings_; }
    void addError(platform::Error error) override { errors_.push_back(std::move(error)); }
    void addWarning(platform::Error warning) override { warnings_.push_back(std::move(warning)); }
    void isEngineDoneWithRequestState(
        std::function<void(bool done, std::uint32_t requestState, platform::Value errorsAndWarnings)> answer) override;
    void isRestartRequired(std::function<void(bool required)> answer) override;
    platform::ui::Window* paneWindow() const override;
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const override;
    void setShouldWarnForFDE(bool warn) override { shouldWarnForFDE_ = warn; }
    void setWasPerformedThroughANetworkingMode(bool networking) override {
        wasPerformedThroughANetworkingMode_ = networking;
    }
    void setRequestedClientScannerState(std::uint64_t state) override { requestedClientScannerState_ = state; }
    void writeCookiesBeforeUpdating() override;
    void revertCookiesWrittenPreemptivelyBeforeUpdating() override;
    void writeCookiesBeforeRestarting();
    void enrollInBetaProgram(std::int64_t program) override;
    // The done pane's report: the source's analytics when this computer was
    // the source, then the host hears whether the transfer went over the network.
    void migrationPerformed() override;
    bool wasPerformedThroughANetworkingMode() const { return wasPerformedThroughANetworkingMode_; }
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager() const override { return deps_.analytics; }
    std::optional<std::int64_t> swAuthenticatedAdminUID() const override;
    bool deferredMandatoryUpdateScheduled() const override { return deferredMandatoryUpdatePending(); }

    // --- Cancel and crashes
    // A pane asks to cancel: on a build with internal diagnostics the person
    // is first offered a diagnostic capture, as a sheet on `window`.
    void cancelMigrationFromWindow(platform::ui::Window* window) override;
    // Cancels the daemon's request and moves on (Back on the customise pane,
    // else Continue, which leads from the progress pane to the done pane).
    void cancelCurrentMigrationAndProceed();
    // The host's reports while it captures a diagnostic report.
    void updateCapturingTracepackProgressPercent(double percent);
    void completedCapturingTracepack();
    std::shared_ptr<CapturingTracepack> captureTracepackController() const { return captureTracepackController_; }

    // --- Restart
    // How long the framework may take to prepare the restart before the
    // computer restarts anyway.
    static constexpr std::chrono::seconds kRestartPreparationBound{30};
    // The restart page's countdown ended or the person pressed Restart: the
    // framework prepares the restart, then the host restarts, exactly once,
    // after the preparation or after its bound, whichever comes first. The
    // window's thread never waits for it.
    void prepAndRestart();
    bool completedShovePreparation() const { return completedShovePreparation_->load(); }
    // The controller of a pane, while the hub holds one.
    std::shared_ptr<MigrationPaneController> controllerForPane(MigrationPaneID paneID) const;
    WelcomeChoice finalOptionSelected() const { return finalOptionSelected_; }

    // --- Pane 1
    // The hub's own view (pane 1's content), built on first use.
    std::shared_ptr<platform::ui::View> view();
    void pressedSomeRadioButton(WelcomeChoice choice);

    // --- Navigation
    void setupAllButtons();
    void pressedCancelButton();
    void pressedRightButton();
    void proceedToToAnotherKivoPane();
    void proceedToUpdatePane();

    // --- Key bag, alerts and power
    void unlockSystemAndProceedIfNeeded(bool proceed);
    void displayAlertOwingTo(MigrationAlertCode code);
    void proceedFromWelcomePane();
    void displayAlertOwingToLosingConnectedDisk(bool lost);
    // The alert on show (the last one the hub put up), for its host and tests.
    std::shared_ptr<platform::ui::Alert> shownAlert() const { return shownAlert_; }

    // --- Scanner callbacks
    void systemScannerLostCurrentSourceDisk(bool lost) override;
    void daemonConnectionLost() override;
    void unlockSystemWithPrimaryID(const std::string& volume) override;

    // The accessibility identifiers of pane 1's controls.
    static constexpr const char* kIntentionLabel = "MigrationIntentionLabel";
    static constexpr const char* kChoices = "MigrationIntentionChoices";

private:
    void construct(std::optional<platform::ipc::SecretDictionary> swCredentials);
    void setCurrentPaneID(MigrationPaneID paneID);
    MigrationPaneID prepareInitialPaneIDFromMigrationMode(std::uint64_t mode);
    void runStartDecision(const MigrationProgressValues& values);
    void proceedForRequestState(std::uint32_t requestState);
    void startAsAFreshMigration();
    bool isInPostInlineSUFlow() const;

    // Pane changes
    void proceed();
    void proceedFromPane1();
    void proceedFromProgressPane();
    void proceedToSourceSelectionPane();
    void proceedToProgressPane();
    void proceedToSummaryPane();
    void proceedToRestartPane();
    void moveTo(MigrationPaneID paneID);
    void showNewTemplate();
    // The controller of a pane, made through the registry (replacing any
    // earlier one); nothing, logged, when the pane has no factory yet.
    std::shared_ptr<MigrationPaneController> makeController(MigrationPaneID paneID,
                                                            std::optional<platform::Value> system = std::nullopt);
    std::shared_ptr<MigrationPaneController> ensureController(MigrationPaneID paneID);
    void dropController(MigrationPaneID paneID);
    void exitPane(MigrationPaneID paneID);

    // Buttons
    void setupCancelButton();
    void setupAlternateButton();
    void setupLeftButton();
    void setupRightButton();
    MigrationHubHost::ButtonAction action(void (WelcomeController::*member)());
    MigrationHubHost::ButtonAction actionWithAnalytics(std::int64_t mode, void (WelcomeController::*member)());
    void noteAnalytics(std::int64_t mode);
    void collectAnalyticsForSourceKivoIfNeeded();
    bool deferredMandatoryUpdatePending() const;

    // Key bag
    void whenPerOSKeysKnown(std::function<void(bool supported)> then);
    void unlockSupported(bool proceed);
    void unlockAnswered(std::uint64_t attempt, std::int32_t status, bool proceed);
    void unlockTimedOut(std::uint64_t attempt);
    void lockSupported();
    void logUnlockFailure(const platform::Error& error) const;
    void setControlsEnabled(bool enabled);

    // Power
    void startObservingPowerSource();
    void stopObservingPowerSource();
    void powerSourceChanged(const platform::power::PowerSource& source);
    void connectedToACPower();

    // Alerts
    void presentAlert(std::shared_ptr<platform::ui::Alert> alert, std::function<void(long)> completion);

    // Restart
    void finallyRestart();

    // Runs `work` on the main queue while the hub still exists.
    void onMain(std::function<void(WelcomeController&)> work);

    std::weak_ptr<MigrationHubHost> host_;
    WelcomeControllerDependencies deps_;
    std::shared_ptr<HXMigrationProximityHandler> proximityHandler_;
    PaneIdentifiersTransformer transformer_;

    MigrationPaneID currentPaneID_ = 0;
    MigrationPaneID paneID_ = 0;
    std::uint64_t finalModeSelected_ = 0;
    std::uint64_t originatingApp_ = 0;
    std::uint64_t requestedClientScannerState_ = 0;
    std::int64_t cannotStartMigrationError_ = 0;
    WelcomeChoice finalOptionSelected_ = WelcomeChoice::None;
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView_;
    std::vector<platform::Error> errors_;
    std::vector<platform::Error> warnings_;
    platform::Array incompatibleAppInfo_;
    std::optional<platform::ipc::SecretDictionary> swCredentials_;
    std::map<MigrationPaneID, std::shared_ptr<MigrationPaneController>> controllers_;

    // Pane 1's view.
    std::shared_ptr<platform::ui::StackView> contentStackView_;
    std::shared_ptr<platform::ui::TextField> intentionLabel_;
    std::shared_ptr<platform::ui::RadioGroup> choices_;

    // Power warning.
    std::shared_ptr<platform::ui::Alert> acPowerAlert_;
    std::shared_ptr<platform::power::PowerSourceWatch> powerWatch_;
    bool bypassWarningAboutACPower_ = false;
    std::shared_ptr<platform::ui::Alert> shownAlert_;

    bool wasCanceled_ = false;
    bool isProceedingToProgressPanePostReboot_ = false;
    bool shouldSetupForAlternateButton_ = false;
    // Set once, by the first crash report (any thread).
    std::atomic<bool> daemonCrashed_{false};
    std::shared_ptr<platform::DispatchQueue> migrationCrashReporterQueue_;
    std::shared_ptr<CapturingTracepack> captureTracepackController_;
    // The progress pane's Connection Details sheet exists: its button can be pressed.
    bool connectionDetailsReady_ = false;
    bool isUpdating_ = false;
    bool doneUpdating_ = false;
    bool shouldShowTerms_ = false;
    bool termsWasShown_ = false;
    bool wasPerformedThroughANetworkingMode_ = false;
    bool shouldWarnForFDE_ = false;
    bool isOriginatingAppPelwick_ = false;
    bool tornDown_ = false;

    // Key bag: whether the device uses per-system keys (asked once), the
    // unlock state and the attempt under way.
    std::optional<bool> supportsPerOSKeys_;
    std::atomic<bool> systemIsUnlocked_{false};
    std::uint64_t unlockAttempt_ = 0;
    bool displayedUnlockTimedOutError_ = false;
    bool unlocking_ = false;
    std::shared_ptr<platform::DelayedCall> unlockTimer_;

    // Restart: claimed once by the preparation or its bound, whichever ends first.
    std::shared_ptr<std::atomic<bool>> completedShovePreparation_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<platform::DelayedCall> restartPreparationBound_;
};
