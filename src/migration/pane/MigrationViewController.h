#pragma once
// The migration pane of the setup flow: the host pane inside which the
// migration hub (WelcomeController) runs all migration panes. The hub drives
// the window's buttons and template through the host operations; this pane
// builds the hub, installs its page, turns the setup window's Continue, Back
// and Not Now into hub actions on the hub's first panes, and carries the
// machine-level duties the hub delegates to it: power assertions while data
// moves, side trips to other flow items and back, the resume record and the
// markers written through the system-administration daemon before an update
// or the restart after a migration, and the setup-done marker.
//
// Made by the migration flow items (make()), which give it the setup state
// object on every request. The hub holds the pane weakly; the pane lets the
// hub go (tearDown, which breaks the hub's cycle with its panes) when it is
// destroyed. Main thread, except the daemon replies, which only log.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "migration/hub/MigrationHubHost.h"
#include "migration/hub/WelcomeController.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class DelayedCall;
class Timer;
}  // namespace platform
namespace platform::ui {
class Alert;
}

class HXAnalyticsManagerProtocol;
class HXSAConnectionProtocol;
class MigrationStateManagerProtocol;
class SetupStateManager;

class MigrationViewController final : public HXSecondPartyHostViewController, public MigrationHubHost {
public:
    using ButtonAction = MigrationHubHost::ButtonAction;
    // Everything the hub is made with but the host; asked when the hub is built.
    using HubDependencies = std::function<WelcomeControllerDependencies()>;
    // Whether an administrator account (uid 501 or above) exists on this computer.
    using AdminQuery = std::function<bool()>;

    static constexpr const char* kIdentifier = "Migration";
    static constexpr const char* kPowerAssertionName = "Kivora Migration";
    // The diagnostic capture's bound and its progress poll's period.
    static constexpr std::chrono::minutes kTracepackCaptureBound{10};
    static constexpr std::chrono::seconds kTracepackPollInterval{1};
    // The uid of the setup user, who authorises a reset with an administrator present.
    static constexpr std::int64_t kSetupUserID = 248;

    // initWithManager: the pane over the migration state; the hub is built at
    // once when the daemon's state has been read (or the run was started by
    // the migration application), else when the pane first becomes visible.
    // The setup state object is given before the hub starts, since the hub's
    // first page may already ask for the daemon (the restart page does).
    static std::shared_ptr<MigrationViewController> make(std::shared_ptr<MigrationStateManagerProtocol> manager,
                                                         HubDependencies hubDependencies, AdminQuery adminAccountExists,
                                                         std::shared_ptr<SetupStateManager> state = nullptr);
    MigrationViewController(std::shared_ptr<MigrationStateManagerProtocol> manager, HubDependencies hubDependencies,
                            AdminQuery adminAccountExists);
    ~MigrationViewController() override;

    const std::shared_ptr<WelcomeController>& migrationController() const { return migrationController_; }
    std::uint64_t originator() const { return originator_; }
    bool onSideTrip() const { return onSideTrip_; }
    bool canReset() const { return canReset_; }
    bool mustReset() const { return mustReset_; }
    // "Shiftwell" when the migration application started the run, else "Arvenel".
    std::string getOriginatingAppForResumeDrummetCookie() const;

    // --- The pane's life
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void willBecomeInvisible() override;
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override;
    // The stored page, or the hub's current one (then stored).
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void returningFromSidetripTo(const std::string& identifier, bool navigatingForward) override;
    // Shows the alert dictionary on the setup window.
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary);

    // --- The setup window's buttons
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // --- MigrationHubHost (the button operations forward to the host base)
    void secondPartyHasNewTemplate() override;
    void setAssistantCancelButtonTitle(const std::string& title) override;
    void setAssistantCancelButtonHidden(bool hidden) override;
    void setAssistantCancelButtonAction(ButtonAction action) override;
    void setAssistantAlternateButtonTitle(const std::string& title) override;
    void setAssistantAlternateButtonHidden(bool hidden) override;
    void setAssistantAlternateButtonAction(ButtonAction action) override;
    void setAssistantAlternateButtonEnabled(bool enabled) override;
    void setAssistantPreviousButtonEnabled(bool enabled) override;
    void setAssistantPreviousButtonAction(ButtonAction action) override;
    void setAssistantNextButtonEnabled(bool enabled) override;
    void setAssistantNextButtonTitle(const std::string& title) override;
    void setAssistantNextButtonAction(ButtonAction action) override;
    void quitMigration() override;
    void sideTripTo(std::uint64_t kind) override;
    void acquirePowerAssertions() override;
    void releasePowerAssertions() override;
    void goToPreviousPane() override;
    void goToNextPane() override;
    void prepareForPostMigrationDeferredMandatoryUpdate() override;
    void writeCookiesBeforeUpdating() override;
    void revertCookiesWrittenPreemptivelyBeforeUpdating() override;
    void writeCookiesBeforeRestarting() override;
    void enrollInBetaProgram(std::int64_t program) override;
    // The product registration hears that the user migrated (and whether over
    // the network), then the daemon fixes the seed settings up.
    void migrationPerformedThroughANetworkingMode(bool networking) override;
    void fixUpSeedingSettingsPostMigration();
    void restart() override;
    platform::ui::Window* window() override;
    // Internal builds: the diagnostic capture of this side ("Source" or
    // "Target"), its progress polled every second, bounded; the hub hears
    // the progress and, once, the end.
    void captureTracepack(const std::string& side) override;
    bool tracepackCaptureComplete() const { return tracepackCaptureComplete_; }

    // --- The reset offer of a cancelled migration
    // Tests, off the main thread, whether this computer may be reset; the
    // answer lands in canReset on the main queue.
    void updateResetState();
    // Erases this computer (authorised by the setup user's password when an
    // administrator exists, else as the factory would).
    void performResetWithAdmin(bool admin);
    void resetWithOptions(const platform::ipc::SecretDictionary& options);
    void handleResetFailure();
    // The options as logged: one "key = value" line each, the password as "****".
    static std::string prettyPrintResetOptions(const platform::ipc::SecretDictionary& options);
    // The reset offer on show, for its tests.
    std::shared_ptr<platform::ui::Alert> resetAlert() const { return resetAlert_; }

    // --- Services for the hub
    // Sets the setup-done marker and waits (off the main thread, bounded) for
    // the daemon; `done` runs on the main queue either way.
    void writeCookieForExitingMigrationsAfterCreatingAnAdminButNoReboot(
        std::function<void(MigrationViewController&)> done = {});
    bool installUserWasCreated() const;
    // The installer's administrator account made for the migration goes, with its record.
    void removeInstallUserAndPlist();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void buildMigrationController();
    void offerReset(NavigationHandler handler);
    // Asks the daemon for the migration application's credentials; the hub
    // waits for them (bounded by the daemon's call).
    void getSWAdminCredentials();
    void pollForCapturingTracepackProgressUpdates();
    void finishTracepackCapture();
    void proceedFromDonePane(NavigationHandler handler);
    // Not Now on the source selection or pairing page: the migration is skipped.
    void skipMigration(MigrationPaneID pane, NavigationHandler handler);
    // Leaves the migration panes forward with the hub's transition line.
    void leaveMigration(const std::string& transition, NavigationHandler handler);
    void writeResumeMarkers(const char* reason, const char* replyLabel);
    std::shared_ptr<SetupStateManager> state() const { return setupStateManager(); }
    std::shared_ptr<HXSAConnectionProtocol> daemon() const;
    std::shared_ptr<HXAnalyticsManagerProtocol> analytics() const;
    MigrationPaneID hubPane() const;
    bool hubIsPelwick() const;
    // Runs `work` on the main queue while the pane lives.
    void onMain(std::function<void(MigrationViewController&)> work);

    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager_;
    HubDependencies hubDependencies_;
    AdminQuery adminAccountExists_;
    std::shared_ptr<WelcomeController> migrationController_;
    std::uint64_t originator_ = 0;
    bool onSideTrip_ = false;
    bool canReset_ = false;
    bool mustReset_ = false;
    bool buildingHub_ = false;
    // The hub asked to leave the migration panes: the next Continue or Back
    // request answers "move" without asking the hub again.
    std::atomic<bool> leavingForward_{false};
    std::atomic<bool> leavingBackward_{false};

    // The migration application's credentials (in memory only).
    std::optional<platform::ipc::SecretDictionary> swCredentials_;
    bool credentialsPending_ = false;
    bool buildWhenCredentialsArrive_ = false;
    // The diagnostic capture.
    bool tracepackCaptureComplete_ = true;
    bool pollOutstanding_ = false;
    std::shared_ptr<platform::Timer> tracepackPollTimer_;
    std::shared_ptr<platform::DelayedCall> tracepackCaptureBound_;
    std::shared_ptr<platform::ui::Alert> resetAlert_;
    // Counts the eligibility tests asked for; only the last one's answer counts.
    std::uint64_t resetCheck_ = 0;
};
