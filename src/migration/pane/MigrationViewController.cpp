/*
 * Hosts the migration hub inside the setup flow: builds the hub once, shows its pages, and decides
 * at the window's buttons whether to move on, stay, reset or quit. Building can be held up by the
 * credentials request or by the prefetch of the daemon's state, and both routes end in
 * buildMigrationController. Button requests carry a handler whose bool tells the window to move
 * (true) or stay (false). Daemon, analytics and power services come from the setup state object
 * and may be missing, so callers check for null. Deferred work that touches the pane holds it
 * weakly and is dropped once the pane is gone.
 */
#include "migration/pane/MigrationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/PowerManagementManagerProtocol.h"
#include "flow/neighbours/RegistrationServerManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/appearance/AccentColor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"

#include <fmt/format.h>

#include <atomic>

namespace {

// Shared log tag for the replies about cookies and markers, which arrive after the requesting
// method has returned.
constexpr const char* kFunction = "-[MigrationViewController]";

// The two helpers supply the verb that opens a reply's log line, so success and failure share one
// format string: false gives "Failed to set resume drummet accent color", for example.
const char* setOrFailed(bool success) { return success ? "Set" : "Failed to set"; }
const char* removedOrFailed(bool success) { return success ? "Removed" : "Failed to remove"; }


}  // namespace

// Order matters here. The pane must already be owned by a shared_ptr, because the credentials
// request takes weak_from_this and the hub build takes shared_from_this; neither works inside the
// constructor. The state object goes in before both, since daemon() finds the daemon through it.
std::shared_ptr<MigrationViewController> MigrationViewController::make(
    std::shared_ptr<MigrationStateManagerProtocol> manager, HubDependencies hubDependencies,
    AdminQuery adminAccountExists, std::shared_ptr<SetupStateManager> state) {
    auto pane = std::make_shared<MigrationViewController>(std::move(manager), std::move(hubDependencies),
                                                          std::move(adminAccountExists));
    if (state) pane->setSetupStateManager(std::move(state));
    const std::uint64_t originator = pane->originator_;
    // Runs begun by either Pelwick originator skip the request; any other originator asks for
    // credentials before the build below, so that the build can see that it has to wait.
    if (originator != OriginatingApplicationPelwick && originator != OriginatingApplicationPelwickWarranty)
        pane->getSWAdminCredentials();
    // If neither condition holds, the hub stays unbuilt until willBecomeVisible has run the
    // prefetch. In a Shiftwell startup the build is requested at once, but it is still put off
    // while credentials are pending.
    if (WelcomeController::isPrimaryProgressClientValuesPrefetchComplete() ||
        pane->migrationStateManager_->migrationStartupMode() == StartUpModeShiftwell)
        pane->buildMigrationController();
    return pane;
}

// Marks the credentials as pending, then asks the daemon. With no state object or no daemon it
// returns before setting the flag, so the hub build is not held up and goes ahead without
// credentials.
void MigrationViewController::getSWAdminCredentials() {
    auto d = daemon();
    if (!d) return;
    credentialsPending_ = true;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // The daemon's call is bounded (30 seconds): without an answer the hub
    // is built without credentials. The window's thread never waits for it.
    d->getSWAdminCredentials([weak](std::optional<platform::ipc::SecretDictionary> credentials) {
        // Only the outcome is logged, not the contents of the dictionary.
        HXLOGF_AT("-[MigrationViewController getSWAdminCredentials]",
                  "{} in retrieving admin user's credentials procured through Shiftwell.",
                  credentials ? "Successful" : "Unsuccessful");
        // The members are changed on the main queue, where the pane's other state lives. The
        // dictionary is moved along rather than copied, which is why the lambda is mutable.
        platform::DispatchQueue::main()->async([weak, credentials = std::move(credentials)]() mutable {
            auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
            if (!self) return;
            // An empty answer is stored too: it ends the wait just as a full one does, and the hub
            // is then made with no credentials.
            self->swCredentials_ = std::move(credentials);
            self->credentialsPending_ = false;
            // If no build was asked for in the meantime, nothing more happens here; a later
            // buildMigrationController finds the flag cleared and uses the stored credentials.
            // Otherwise the postponed build runs now and its page is pushed to the window.
            if (!self->buildWhenCredentialsArrive_) return;
            self->buildWhenCredentialsArrive_ = false;
            self->buildMigrationController();
            self->secondPartyHasNewTemplate();
        });
    });
}

// The manager must not be null: it is dereferenced here and later without a check. The originator
// is read once and kept, so the pane's own decisions about it stay the same for its whole life.
MigrationViewController::MigrationViewController(std::shared_ptr<MigrationStateManagerProtocol> manager,
                                                 HubDependencies hubDependencies, AdminQuery adminAccountExists)
    : HXSecondPartyHostViewController(),
      migrationStateManager_(std::move(manager)),
      hubDependencies_(std::move(hubDependencies)),
      adminAccountExists_(std::move(adminAccountExists)) {
    HXLOGF_AT("-[MigrationViewController initWithManager:]", "Setting up for Migration startup mode: {}",
              migrationStateManager_->migrationStartupMode());
    setIdentifier(kIdentifier);
    setLogicalSection(kIdentifier);
    HXLOG_AT("-[MigrationViewController initWithManager:]", "MigrationViewController: Entering");
    originator_ = migrationStateManager_->originatingApplication();
}

MigrationViewController::~MigrationViewController() {
    if (migrationController_) migrationController_->tearDown();
}

std::shared_ptr<platform::ui::View> MigrationViewController::loadView() {
    return std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 560, 10});
}

// Safe to call repeatedly: a second call after the hub exists does nothing, and calls made while
// credentials are pending collapse into one flag, which the credentials reply turns into a single
// build.
void MigrationViewController::buildMigrationController() {
    if (migrationController_) return;
    if (credentialsPending_) {
        // The hub starts with the migration application's credentials.
        buildWhenCredentialsArrive_ = true;
        return;
    }
    auto self = std::static_pointer_cast<MigrationViewController>(shared_from_this());
    // The factory may be empty, in which case the hub gets default dependencies. A migration state
    // supplied by the factory wins; the pane's own manager only fills the gap.
    WelcomeControllerDependencies dependencies = hubDependencies_ ? hubDependencies_() : WelcomeControllerDependencies{};
    if (!dependencies.migrationState) dependencies.migrationState = migrationStateManager_;
    // The migration application's credentials are not asked for in a run this
    // setup program started: its own installer account unlocks the computer.
    migrationController_ = WelcomeController::make(std::weak_ptr<MigrationHubHost>(self), std::move(dependencies),
                                                   swCredentials_);
}

std::string MigrationViewController::getOriginatingAppForResumeDrummetCookie() const {
    return originator_ == OriginatingApplicationShiftwell ? "Shiftwell" : "Arvenel";
}

// The daemon is looked up on each call instead of being stored, so the result follows the current
// state object. Null means no state object or no daemon, and callers then skip their request.
std::shared_ptr<HXSAConnectionProtocol> MigrationViewController::daemon() const {
    auto s = state();
    return s ? s->systemAdministration() : nullptr;
}

std::shared_ptr<HXAnalyticsManagerProtocol> MigrationViewController::analytics() const {
    auto s = state();
    return s ? s->analyticsManager() : nullptr;
}

// Gives 0 while there is no hub, so callers can ask for the pane before the hub has been built.
MigrationPaneID MigrationViewController::hubPane() const {
    return migrationController_ ? migrationController_->currentPaneID() : 0;
}

bool MigrationViewController::hubIsPelwick() const {
    return migrationController_ && migrationController_->isOriginatingAppPelwick();
}

// The work is queued even when the caller is already on the main thread, so it runs after the
// current call has unwound and must check state as it is then, not as it was when queued.
void MigrationViewController::onMain(std::function<void(MigrationViewController&)> work) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = std::static_pointer_cast<MigrationViewController>(weak.lock())) work(*self);
    });
}

// MARK: - The pane's life

void MigrationViewController::willBecomeVisible() {
    // buildingHub_ covers the time between starting the prefetch and its callback, when
    // migrationController_ is still null. Without it, a second appearance in that time would start
    // another prefetch.
    if (migrationController_ || buildingHub_) return;
    buildingHub_ = true;
    // The factory is asked here just for the progress client and again when the hub is built, so
    // it has to bear being called more than once.
    auto progress = hubDependencies_ ? hubDependencies_().services.progress : nullptr;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    auto build = [weak] {
        auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
        if (!self) return;
        // Cleared before the build, because the build may only be postponed for credentials; from
        // then on the pending flags keep track of it.
        self->buildingHub_ = false;
        self->buildMigrationController();
        // The pane is already being shown by now, so the hub's first page has to be pushed. If the
        // build is still waiting for credentials there is no hub yet, the page provider yields
        // null, and the credentials reply refreshes again.
        self->secondPartyHasNewTemplate();
    };
    if (!progress) {
        // Without the framework's client the hub starts as an idle daemon's would.
        platform::DispatchQueue::main()->async(build);
        return;
    }
    // The prefetch is started off the main thread so that a slow answer does not freeze the
    // window. The lambda holds the progress client itself, but the pane only weakly through build.
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([progress, build] {
        WelcomeController::prefetchPrimaryProgressClientValues(progress, build);
    });
}

void MigrationViewController::didBecomeVisible() {
    if (migrationController_) migrationController_->viewDidAppear();
}

void MigrationViewController::willBecomeInvisible() {
    HXLOG_AT("-[MigrationViewController willBecomeInvisible]", "MigrationViewController: Exiting");
    // The state manager decides whether the power assertions end with this pane; when it says no,
    // they stay held after the pane is left.
    if (migrationStateManager_->shouldReleasePowerAssertionOnExit()) releasePowerAssertions();
    if (migrationController_) migrationController_->migrationProximityHandler().endBroadcastForMigration();
}

std::optional<bool> MigrationViewController::allowsApplySettingsErrorAlertToSkipPane() const {
    auto config = migrationStateManager_->managedMigrationConfig();
    // The optional always has a value here: false for a managed configuration, true when the
    // configuration is unmanaged or absent.
    return !(config && config->isManaged());
}

void MigrationViewController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    if (auto window = windowController()) window->showErrorWithDictionary(std::move(dictionary));
}

// The stored page wins until secondPartyHasNewTemplate clears it; only then is the hub asked
// again. The const_cast is there because storing the page is a cache fill inside a const getter,
// and the qualified calls go straight to the base's storage. Before the hub exists the result is
// null and nothing is stored.
std::shared_ptr<platform::ui::OnboardingTemplateView> MigrationViewController::templateView() const {
    if (auto stored = HXSecondPartyHostViewController::templateView()) return stored;
    if (!migrationController_) return nullptr;
    auto page = migrationController_->templateView();
    const_cast<MigrationViewController*>(this)->HXSecondPartyHostViewController::setTemplateView(page);
    return page;
}

void MigrationViewController::secondPartyHasNewTemplate() {
    // The side trip test runs when the queued work does, so a trip begun after the request still
    // suppresses it. A suppressed refresh is dropped, not kept for later.
    onMain([](MigrationViewController& self) {
        if (self.onSideTrip_) {
            HXLOG_AT("-[MigrationViewController secondPartyHasNewTemplate]",
                     "Migration: Not refreshing template because on a side trip");
            return;
        }
        HXLOG_AT("-[MigrationViewController secondPartyHasNewTemplate]", "Migration: Template refreshed");
        // Without this, templateView() would keep returning the old page from the base's storage.
        self.HXSecondPartyHostViewController::setTemplateView(nullptr);
        // The provider holds the hub weakly, so a provider kept by the base does not prolong the
        // hub's life. It answers null if the hub is gone or was not built.
        std::weak_ptr<WelcomeController> hub = self.migrationController_;
        self.showNewTemplate([hub]() -> std::shared_ptr<platform::ui::OnboardingTemplateView> {
            auto strong = hub.lock();
            return strong ? strong->templateView() : nullptr;
        });
    });
}

void MigrationViewController::returningFromSidetripTo(const std::string& identifier, bool navigatingForward) {
    // Cleared before the hub is told, so that a page the hub puts up in response is not refused as
    // belonging to a side trip.
    onSideTrip_ = false;
    // The hub receives a number instead of a pane name: "SoftwareUpdate" gives 2, "LicenseViewer"
    // gives 1, and any other identifier, "WiFi" for one, gives 0.
    const std::uint64_t result = identifier == "SoftwareUpdate" ? 2 : identifier == "LicenseViewer" ? 1 : 0;
    if (migrationController_) migrationController_->returnFromSideTrip(result, navigatingForward);
}

// MARK: - The setup window's buttons

void MigrationViewController::forwardPaneWithHandler(NavigationHandler handler) {
    // exchange reads and clears the flag in one step, so one goToNextPane lets one request through
    // and the next Continue goes through the checks below again.
    if (leavingForward_.exchange(false)) {
        if (handler) handler(*this, true);
        return;
    }
    // Only a Pelwick run reports its real pane here; with another originator, or before the hub
    // exists, the value is 0.
    const MigrationPaneID pane = hubIsPelwick() ? hubPane() : 0;
    if (pane == MigrationPaneDone) {
        // canReset_ is read as it stands, without waiting for a test in progress. It starts as
        // false, so a cancelled migration whose test has not answered yet leaves through the
        // normal route.
        if (canReset_ && migrationController_->wasCanceled())
            offerReset(std::move(handler));
        else
            proceedFromDonePane(std::move(handler));
        return;
    }
    if (pane == MigrationPaneWelcome) {
        auto s = state();
        auto autoAdvance = s ? s->autoAdvanceManager() : nullptr;
        // Auto-advance passes over the whole migration from its first page: the hub is told of the
        // transition, and its own Continue action is not run.
        if (autoAdvance && autoAdvance->shouldAutoAdvance()) {
            migrationController_->pelwickWillTransitionTo("Pane after auto-advancing over Migration");
            if (handler) handler(*this, true);
            return;
        }
    }
    // This and the next line only prepare; the request still goes to the base below. The reset
    // test starts on this pane because it answers later, and the Done pane is where the answer is
    // used.
    if (pane == MigrationPaneCustomize) updateResetState();
    if (pane == MigrationPaneChooseSystem || pane == MigrationPaneToAnotherKivo) acquirePowerAssertions();
    HXSecondPartyHostViewController::forwardPaneWithHandler(std::move(handler));
}

// Picks the way out of the Done pane, first match first: a required reset, no administrator, a
// deferred mandatory update, and last, quitting setup. The no-administrator and update cases
// answer true and continue the flow; the other two answer false and keep the window in place.
// Reached only from the Done case, so the hub exists.
void MigrationViewController::proceedFromDonePane(NavigationHandler handler) {
    // A missing query counts as no administrator, which leads to the branch that continues setup
    // instead of quitting it.
    const bool admin = adminAccountExists_ && adminAccountExists_();
    auto a = analytics();
    const auto finalMode = static_cast<std::int64_t>(migrationController_->finalModeSelected());
    if (mustReset_) {
        // The reset erases and restarts the computer; the window stays until
        // then, and a failed reset moves the flow on (handleResetFailure).
        if (handler) handler(*this, false);
        performResetWithAdmin(admin);
        return;
    }
    if (!admin) {
        if (a) a->noteMigrationMode(finalMode);
        migrationController_->pelwickWillTransitionTo(
            "Pane after completing Migration (we have no Admin on the system yet)");
        // The state is prepared before the handler lets the window move, so the next pane already
        // finds a run without users.
        if (auto s = state()) s->prepareForPostMigrationWithoutUsers();
        if (handler) handler(*this, true);
        return;
    }
    auto s = state();
    auto update = s ? s->softwareUpdateManager() : nullptr;
    // An administrator exists, but the pending update still needs the flow, so setup moves on
    // instead of quitting. This return also comes before the installer account is removed and the
    // done marker is written.
    if (update && update->deferredMandatoryUpdateProduct()) {
        if (a) a->noteMigrationMode(finalMode);
        HXLOG_AT("-[MigrationViewController proceedFromDonePane:]", "Moving to next pane because deferred mandatory update");
        if (handler) handler(*this, true);
        return;
    }
    if (installUserWasCreated()) removeInstallUserAndPlist();
    if (a) a->noteMigrationMode(finalMode);
    // The window stays put while the done marker is being written; quitting happens in the
    // callback, after the daemon's reply. Quitting straight away could end the process before that
    // reply.
    if (handler) handler(*this, false);
    writeCookieForExitingMigrationsAfterCreatingAnAdminButNoReboot([](MigrationViewController& self) {
        self.migrationController_->pelwickWillTransitionTo(
            "No pane after completing migration (we have an Admin on the system), quitting Pelwick");
        PelwickWindowController::quitApplication();
    });
}

void MigrationViewController::backwardPaneWithHandler(NavigationHandler handler) {
    if (leavingBackward_.exchange(false)) {
        if (handler) handler(*this, true);
        return;
    }
    // Back leaves the migration only from the source selection and pairing panes of a Pelwick run.
    // On other panes, and in runs with another originator, the base handles it.
    const MigrationPaneID pane = hubPane();
    if (hubIsPelwick() && (pane == MigrationPaneChooseSystem || pane == MigrationPanePairing)) {
        // The pairing pane gets its own left-button action before the flow leaves it. The
        // implements test is needed because a pane controller need not offer that operation.
        if (pane == MigrationPanePairing) {
            if (auto pairing = migrationController_->controllerForPane(MigrationPanePairing);
                pairing && pairing->implements(MigrationPaneOperation::PressedLeftButton))
                pairing->pressedLeftButton();
        }
        if (handler) handler(*this, true);
        migrationController_->pelwickWillTransitionTo("Back button: Pane before Migration");
        return;
    }
    HXSecondPartyHostViewController::backwardPaneWithHandler(std::move(handler));
}

void MigrationViewController::cancelPaneWithHandler(NavigationHandler handler) {
    HXLOG_AT("-[MigrationViewController cancelPaneWithHandler:]", "MigrationVC: cancelPaneWithHandler");
    const MigrationPaneID pane = hubPane();
    // On these two panes Not Now skips the whole migration; elsewhere the request stays with the
    // base.
    if (hubIsPelwick() && (pane == MigrationPaneChooseSystem || pane == MigrationPanePairing)) {
        skipMigration(pane, std::move(handler));
        return;
    }
    HXSecondPartyHostViewController::cancelPaneWithHandler(std::move(handler));
}

// Tells the hub, records the choice, lets the pairing pane react, then leaves in one of two ways:
// quitting setup if the installer's account was created, since an administrator then exists, or
// moving to the next pane without users. The hub must exist, which cancelPaneWithHandler has
// established through hubIsPelwick.
void MigrationViewController::skipMigration(MigrationPaneID pane, NavigationHandler handler) {
    migrationController_->skippingMigration();
    auto config = migrationStateManager_->managedMigrationConfig();
    const bool managed = config && config->isManaged();
    if (auto a = analytics()) {
        // For example, Not Now on the pairing pane without a managed configuration records the
        // feature as declined, MigrationModeNone, MigrationModeNoneAfterWindows and configuration
        // type 2. On the source selection pane of a managed run the last two are
        // MigrationModeNoneAfterKivo and 3.
        a->optedInToFeature(false, logicalSection());
        a->noteMigrationMode(MigrationModeNone);
        a->noteUserSelectedPelwickMigrationMode(pane == MigrationPaneChooseSystem ? MigrationModeNoneAfterKivo
                                                                                 : MigrationModeNoneAfterWindows);
        a->noteManagedMigrationConfigurationType(managed ? 3 : 2);
    }
    // The pairing controller is looked up whichever pane was showing, so it also hears of a skip
    // made on the source selection pane if the hub has one for it.
    if (auto pairing = migrationController_->controllerForPane(MigrationPanePairing);
        pairing && pairing->implements(MigrationPaneOperation::PressedAlternateButton))
        pairing->pressedAlternateButton();
    if (installUserWasCreated()) {
        removeInstallUserAndPlist();
        // Answering false holds the window until the done marker's reply arrives and the callback
        // quits the application.
        if (handler) handler(*this, false);
        writeCookieForExitingMigrationsAfterCreatingAnAdminButNoReboot([](MigrationViewController& self) {
            self.migrationController_->pelwickWillTransitionTo(
                "Cancel button: No pane after skipping migration (we have an Admin on the system), quitting Pelwick");
            PelwickWindowController::quitApplication();
        });
        return;
    }
    leaveMigration("Cancel button: Skipping Migration, moving to the next pane", std::move(handler));
    if (managed) config->setDidUserSkipManagedMigration(true);
}

// The handler comes last: once it answers true the window may leave this pane, so the hub and the
// setup state are brought up to date first.
void MigrationViewController::leaveMigration(const std::string& transition, NavigationHandler handler) {
    migrationController_->pelwickWillTransitionTo(transition);
    if (auto s = state()) s->prepareForPostMigrationWithoutUsers();
    if (handler) handler(*this, true);
}

// MARK: - The host operations

void MigrationViewController::setAssistantCancelButtonTitle(const std::string& title) {
    // Here and in the similar overrides below, the base is named explicitly. An unqualified call
    // would dispatch back to this same override and recurse without end.
    HXSecondPartyHostViewController::setAssistantCancelButtonTitle(title);
}
void MigrationViewController::setAssistantCancelButtonHidden(bool hidden) {
    HXSecondPartyHostViewController::setAssistantCancelButtonHidden(hidden);
}
void MigrationViewController::setAssistantCancelButtonAction(ButtonAction action) {
    HXSecondPartyHostViewController::setAssistantCancelButtonAction(std::move(action));
}
void MigrationViewController::setAssistantAlternateButtonTitle(const std::string& title) {
    HXSecondPartyHostViewController::setAssistantAlternateButtonTitle(title);
}
void MigrationViewController::setAssistantAlternateButtonHidden(bool hidden) {
    HXSecondPartyHostViewController::setAssistantAlternateButtonHidden(hidden);
}
void MigrationViewController::setAssistantAlternateButtonAction(ButtonAction action) {
    HXSecondPartyHostViewController::setAssistantAlternateButtonAction(std::move(action));
}
void MigrationViewController::setAssistantAlternateButtonEnabled(bool enabled) {
    // The enabled state is set on the navigation item itself; when there is no alternate item the
    // request has no effect.
    if (auto item = alternateNavigateItem()) item->setEnabled(enabled);
}
void MigrationViewController::setAssistantPreviousButtonEnabled(bool enabled) {
    HXSecondPartyHostViewController::setAssistantPreviousButtonEnabled(enabled);
}
void MigrationViewController::setAssistantPreviousButtonAction(ButtonAction action) {
    HXSecondPartyHostViewController::setAssistantPreviousButtonAction(std::move(action));
}
void MigrationViewController::setAssistantNextButtonEnabled(bool enabled) {
    HXSecondPartyHostViewController::setAssistantNextButtonEnabled(enabled);
}
void MigrationViewController::setAssistantNextButtonTitle(const std::string& title) {
    HXSecondPartyHostViewController::setAssistantNextButtonTitle(title);
}
void MigrationViewController::setAssistantNextButtonAction(ButtonAction action) {
    HXSecondPartyHostViewController::setAssistantNextButtonAction(std::move(action));
}

void MigrationViewController::quitMigration() {
    auto a = analytics();
    if (hubIsPelwick()) {
        // Quitting setup here would leave a computer without an account: a
        // run this setup program started leaves the migration and goes on,
        // as Not Now does.
        HXLogFault("Quitting migration is being invoked when the originating app is not Shiftwell!");
        if (a) a->noteMigrationMode(MigrationModeNone);
        migrationController_->pelwickWillTransitionTo("Cancel button: Skipping Migration, moving to the next pane");
        if (auto s = state()) s->prepareForPostMigrationWithoutUsers();
        // goToNextPane sets leavingForward_, so the Continue request that follows is answered at
        // once and does not start the pane's action.
        goToNextPane();
        return;
    }
    if (a) a->noteMigrationMode(MigrationModeNone);
    const MigrationPaneID pane = hubPane();
    // Both branches end in the same quit; only the transition text given to the hub differs.
    if (pane == MigrationPaneWelcome || pane == MigrationPaneChooseSystem) {
        if (migrationController_) migrationController_->pelwickWillTransitionTo("Quitting migration, will ask if sure");
    } else if (migrationController_) {
        migrationController_->pelwickWillTransitionTo("Quitting migration");
    }
    PelwickWindowController::quitApplication();
}

void MigrationViewController::sideTripTo(std::uint64_t kind) {
    const char* flowItem = kind == SideTripWiFi      ? "WiFi"
                           : kind == SideTripLicence ? "License"
                           : kind == SideTripDeferredUpdate ? "DeferredMandatoryUpdateForegroundDownload"
                                                            : nullptr;
    // An unknown kind returns before the flag is set. Otherwise onSideTrip_ would stay true with
    // no trip to return from, and page refreshes would be dropped.
    if (!flowItem) return;
    onSideTrip_ = true;
    if (auto window = windowController()) window->sideTripToSpecificFlowItem(flowItem);
}

void MigrationViewController::acquirePowerAssertions() {
    auto s = state();
    auto power = s ? s->powerManagementManager() : nullptr;
    if (!power) return;
    // Queued so that the caller does not wait for the power manager. The lambda owns a reference
    // to the manager, not to the pane, so the request completes even if the pane goes away first.
    platform::DispatchQueue::global(platform::QoS::Default)->async([power] {
        power->acquireSystemAndDisplaySleepAssertionsForName(kPowerAssertionName);
    });
}

void MigrationViewController::releasePowerAssertions() {
    auto s = state();
    auto power = s ? s->powerManagementManager() : nullptr;
    if (!power) return;
    platform::DispatchQueue::global(platform::QoS::Default)->async([power] {
        power->releaseSystemAndDisplaySleepAssertions();
    });
}

void MigrationViewController::goToPreviousPane() {
    // Set before the window is called, because the window's move can come back through
    // backwardPaneWithHandler, which must find the flag already there.
    leavingBackward_ = true;
    if (auto window = windowController()) window->goToPreviousPane();
}

void MigrationViewController::goToNextPane() {
    leavingForward_ = true;
    PelwickViewController::goToNextPane();
}

void MigrationViewController::prepareForPostMigrationDeferredMandatoryUpdate() {
    if (auto s = state()) s->prepareForPostMigrationDeferredMandatoryUpdate();
}

platform::ui::Window* MigrationViewController::window() {
    auto controller = windowController();
    return controller ? controller->window() : nullptr;
}

// MARK: - Markers

void MigrationViewController::writeResumeMarkers(const char* reason, const char* replyLabel) {
    // Sends the daemon what it needs to resume after a restart. `reason` is what the daemon
    // stores, while `replyLabel` appears only in the log: "SystemUpdated" is logged as "Updated".
    // The reply keeps the label as a bare pointer, so callers must pass a string that outlives the
    // request, such as a literal.
    auto d = daemon();
    if (!d) return;
    if (hubIsPelwick()) {
        d->setNeedsPostMigrationWareportCookie([](bool success) {
            HXLOGF_AT(kFunction, "{} show wareport cookie", setOrFailed(success));
        });
    }
    if (auto accent = platform::appearance::AccentColor::stored()) {
        d->setResumeDrummetAccentColor(*accent, [](bool success) {
            HXLOGF_AT(kFunction, "{} resume drummet accent color", setOrFailed(success));
        });
    }
    // Both values are read once and copied into the reply, so the log shows what was sent even if
    // the hub's mode changes meanwhile. Without a hub the mode is 0.
    const std::string app = getOriginatingAppForResumeDrummetCookie();
    const std::uint64_t mode = migrationController_ ? migrationController_->finalModeSelected() : 0;
    d->setResumeDrummetCookieForReason(reason, app, mode, [replyLabel, app, mode](bool success) {
        HXLOGF_AT(kFunction, "{} resume drummet cookie (Reason: {}, Originating app: {}, Migration mode: {})",
                  setOrFailed(success), replyLabel, app, mode);
    });
    d->removeLanguageChooserCookie([](bool success) {
        HXLOGF_AT(kFunction, "{} language chooser cookie", removedOrFailed(success));
    });
}

void MigrationViewController::writeCookiesBeforeUpdating() {
    auto s = state();
    // The drummet manager hears of the coming quit even when there is no daemon to take the
    // markers, since writeResumeMarkers checks for the daemon separately.
    if (auto drummet = s ? s->drummetManager() : nullptr) drummet->setIsQuittingForSU(true);
    writeResumeMarkers("SystemUpdated", "Updated");
}

void MigrationViewController::revertCookiesWrittenPreemptivelyBeforeUpdating() {
    auto s = state();
    // The quitting flag is taken back first and does not depend on the daemon; the cookies below
    // can only be removed through it.
    if (auto drummet = s ? s->drummetManager() : nullptr) drummet->setIsQuittingForSU(false);
    auto d = daemon();
    if (!d) return;
    if (hubIsPelwick()) {
        d->removeNeedsPostMigrationWareportCookie([](bool success) {
            HXLOGF_AT(kFunction, "{} show wareport cookie", removedOrFailed(success));
        });
    }
    d->removeResumeDrummetCookie([](bool success) {
        HXLOGF_AT(kFunction, "{} resume drummet cookie (Reason: Updated)", removedOrFailed(success));
    });
}

// The restart after a migration uses the same markers as an update but leaves the drummet
// manager's quitting-for-update flag alone.
void MigrationViewController::writeCookiesBeforeRestarting() { writeResumeMarkers("MigrationCompleted", "Migrated"); }

void MigrationViewController::writeCookieForExitingMigrationsAfterCreatingAnAdminButNoReboot(
    std::function<void(MigrationViewController&)> done) {
    auto d = daemon();
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // Shared by both ways out below. It hops to the main queue before calling `done`, and skips
    // the call if the pane has gone or no `done` was given.
    auto after = [weak, done = std::move(done)] {
        if (!done) return;
        platform::DispatchQueue::main()->async([weak, done] {
            if (auto self = std::static_pointer_cast<MigrationViewController>(weak.lock())) done(*self);
        });
    };
    // With no daemon there is no marker to wait for, yet `done` is still queued and not called
    // directly, so callers see the same order of events in both cases.
    if (!d) {
        after();
        return;
    }
    // The daemon's call carries the operation's bound: a silent daemon
    // answers "failed" when it ends, and nothing here waits for it.
    d->setPelwickDoneCookie([after](bool success) {
        // Failure is only logged: `done` runs regardless, so a caller that quits in it is not left
        // waiting on a marker that could not be set.
        HXLOGF_AT(kFunction, "{} pelwick done cookie", setOrFailed(success));
        after();
    });
}

void MigrationViewController::enrollInBetaProgram(std::int64_t program) {
    auto d = daemon();
    auto a = analytics();
    if (!d) return;
    // The lambdas hold the daemon and analytics objects rather than the pane, so enrolment and its
    // trace can finish after the pane is destroyed.
    platform::DispatchQueue::global(platform::QoS::Default)->async([d, a, program] {
        d->enrollInBetaProgram(program, [a, program](bool success) {
            HXLOGF_AT("-[MigrationViewController enrollInBetaProgram:]",
                      "[Beta Program enrollment]: {} enrolled Target in Seed Program [{}].",
                      success ? "Successfully" : "Unsuccessfully", program);
            // Target re-enrolled, whatever the daemon answered.
            if (a) a->traceBetaReEnrollmentStatus(1);
        });
    });
}

void MigrationViewController::migrationPerformedThroughANetworkingMode(bool networking) {
    // The registration manager exists only in the runs that register the
    // product; elsewhere there is nothing to tell.
    auto s = state();
    if (auto registration = s ? s->registrationServerManager() : nullptr) {
        registration->setUserMigrated(true);
        registration->setWasNetworkMigration(networking);
    }
    // Runs whether or not a registration manager exists, since the seed settings do not depend on
    // product registration.
    fixUpSeedingSettingsPostMigration();
}

void MigrationViewController::fixUpSeedingSettingsPostMigration() {
    auto d = daemon();
    if (!d) return;
    d->fixUpSeedingSettingsPostMigration([](bool success) {
        HXLOGF_AT("-[MigrationViewController fixUpSeedingSettingsPostMigration]", "Post-migration Seed settings fixed [{}]",
                  success ? "Success" : "Failed");
    });
}

void MigrationViewController::removeInstallUserAndPlist() {
    if (auto d = daemon()) d->removeInstallUserAndPlist();
}

void MigrationViewController::restart() {
    auto d = daemon();
    if (!d) return;
    // The reply is only logged; a refused restart leaves the pane as it is.
    d->restart([](bool success) { HXLOGF_AT("-[MigrationViewController restart]", "Restart: {}", success ? "SUCCESS" : "FAILURE"); });
}

bool MigrationViewController::installUserWasCreated() const {
    // The installer's account is only ever made with an administrator
    // present; without one there is nothing to remove.
    if (!(adminAccountExists_ && adminAccountExists_())) return false;
    // Both tests must pass: an administrator exists, and the setup administrator account is
    // reported as present. An administrator alone, for instance one brought over by the migration,
    // does not count as the installer's.
    return HXSetupAdminAccountExists();
}
