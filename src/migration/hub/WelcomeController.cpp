/*
 * Runs the migration hub: it picks the pane to start on, keeps one controller per pane, builds the
 * page the host shows and relays pane requests to the host. The daemon's state is read once per
 * process into shared values, and prefetchPrimaryProgressClientValues should have finished before
 * make is called, since the start decision reads those values at once. A move sets the current
 * pane, makes its controller and tells the host, which then fetches the page through templateView.
 * The host is held weakly, so calls to it fall away once it is gone. Scanner callbacks arrive on
 * other threads and reach the hub's state through onMain.
 */
#include "migration/hub/WelcomeController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/CreateQNUserProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/MigrationTypes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/power/PowerSourceWatch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

using platform::ui::OnboardingTemplateView;

namespace {

// The daemon's values, read once per process by the first who asks.
struct PrimaryProgressValues {
    // Guards the other fields, which the main thread and the client's answering thread both touch.
    std::mutex mutex;
    // Set once the daemon has been asked, complete once it has answered. Between the two, further
    // callers just join waiting.
    bool requested = false;
    bool complete = false;
    MigrationProgressValues values;
    std::vector<std::function<void()>> waiting;
};

// A function-local static, so it is made on first use, the language guards its construction
// against races, and all hubs of the process share it.
PrimaryProgressValues& primaryValues() {
    static PrimaryProgressValues values;
    return values;
}

// The automatic Continue towards the source-serving pane happens once per process.
std::atomic<bool>& autoContinueDone() {
    static std::atomic<bool> done{false};
    return done;
}

// Missing credentials, a missing key and a value that is not a string all count as no. The stored
// text must equal the transformer's name for the pane.
bool wantsToAnotherKivo(const std::optional<platform::ipc::SecretDictionary>& credentials) {
    if (!credentials) return false;
    const platform::Value* pane = credentials->value(kIntendedDrummetStartingPaneKey);
    return pane && pane->stringValue() &&
           *pane->stringValue() == PaneIdentifiersTransformer::nameForPaneID(MigrationPaneToAnotherKivo);
}

// The page texts of the panes whose controller gives no texts of its own.
struct PageTexts {
    const char* title;
    const char* body;  // nullptr: none
};

}  // namespace

// --- The daemon's state

void WelcomeController::prefetchPrimaryProgressClientValues(std::shared_ptr<MigrationProgressClientProtocol> client,
                                                            std::function<void()> done) {
    // The lock covers just the decision. Of several callers one gets ask and makes the daemon
    // call; the rest leave their callback in waiting or, once the answer is in, have it posted
    // directly.
    auto& shared = primaryValues();
    bool ask = false;
    bool already = false;
    {
        std::lock_guard lock(shared.mutex);
        already = shared.complete;
        if (!already) {
            if (done) shared.waiting.push_back(done);
            // Without a client, requested stays false, so a later call that brings one can still
            // ask; a callback queued meanwhile is run by that later answer.
            ask = !shared.requested && client;
            if (ask) shared.requested = true;
        }
    }
    if (already) {
        // Posted even when the values are already there, so a caller gets its callback
        // asynchronously on the main queue in both cases.
        if (done) platform::DispatchQueue::main()->async(std::move(done));
        return;
    }
    if (!ask) return;
    // Called with the mutex released: the answer may come before currentValues returns, and its
    // handler takes the same non-recursive mutex. The handler captures no caller's state, so it
    // does not matter who asked or whether they still exist.
    client->currentValues([](MigrationProgressValues values) {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(primaryValues().mutex);
            primaryValues().values = values;
            primaryValues().complete = true;
            // Emptied in the same locked step that sets complete. A callback added earlier is in
            // this list, and a later caller sees complete and posts its own, so none is lost or
            // run twice.
            waiting.swap(primaryValues().waiting);
        }
        for (auto& task : waiting) platform::DispatchQueue::main()->async(std::move(task));
    });
}

bool WelcomeController::isPrimaryProgressClientValuesPrefetchComplete() {
    std::lock_guard lock(primaryValues().mutex);
    return primaryValues().complete;
}

// Returns a copy. Before the answer arrives this is the default record, all zeros and not
// combined, which reads as an idle engine.
MigrationProgressValues WelcomeController::primaryProgressClientState() {
    std::lock_guard lock(primaryValues().mutex);
    return primaryValues().values;
}

// Drops waiting callbacks without running them. An answer still on its way would fill the values
// in again, so call this with no request outstanding.
void WelcomeController::resetPrimaryProgressClientValuesForTesting() {
    std::lock_guard lock(primaryValues().mutex);
    primaryValues().requested = false;
    primaryValues().complete = false;
    primaryValues().values = {};
    primaryValues().waiting.clear();
    autoContinueDone() = false;
}

// --- Construction

std::shared_ptr<WelcomeController> WelcomeController::make(std::weak_ptr<MigrationHubHost> host,
                                                           WelcomeControllerDependencies dependencies,
                                                           std::optional<platform::ipc::SecretDictionary> swCredentials) {
    // Two steps, because weak_from_this and shared_from_this work only once a shared_ptr owns the
    // hub. construct needs both, for the scanner and for the pane controllers, so that work cannot
    // move into the constructor.
    auto hub = std::make_shared<WelcomeController>(Token{}, std::move(host), std::move(dependencies));
    hub->construct(std::move(swCredentials));
    return hub;
}

// The initialiser of proximityHandler_ reads deps_ after the dependencies were moved into it, so
// deps_ has to stay declared before proximityHandler_ in the class.
WelcomeController::WelcomeController(Token, std::weak_ptr<MigrationHubHost> host,
                                     WelcomeControllerDependencies dependencies)
    : host_(std::move(host)),
      deps_(std::move(dependencies)),
      proximityHandler_(deps_.proximityHandler),
      migrationCrashReporterQueue_(platform::DispatchQueue::makeSerial("MigrationCrashReporters")) {
    // A default handler stands in when none is given, which lets setCurrentPaneID use it without a
    // null test.
    if (!proximityHandler_) proximityHandler_ = std::make_shared<HXMigrationProximityHandler>();
}

// removeClient takes a plain pointer because weak pointers to the hub have already expired here.
// After tearDown this is a second removal of the same client, so the scanner has to accept that.
WelcomeController::~WelcomeController() {
    if (deps_.services.scanner) deps_.services.scanner->removeClient(this);
}

// Runs once; later calls return at the flag. The flag also makes onMain drop work that was queued
// before the teardown but has not run yet.
void WelcomeController::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    if (deps_.services.scanner) deps_.services.scanner->removeClient(this);
    stopObservingPowerSource();
    if (unlockTimer_) unlockTimer_->cancel();
    // Controllers are created with the hub's shared_from_this, so one that kept a strong pointer
    // would hold the hub alive until it is dropped here.
    controllers_.clear();
}

// migrationState must be set, as it is dereferenced without a test.
void WelcomeController::construct(std::optional<platform::ipc::SecretDictionary> swCredentials) {
    auto& state = *deps_.migrationState;
    shouldShowTerms_ = state.shouldShowTerms();
    // May already create a pane controller, at a point where originatingApp_ and swCredentials_
    // are not yet filled in, so a controller must not rely on them while it is being made. paneID_
    // keeps this starting pane; moveTo changes currentPaneID_ instead.
    paneID_ = prepareInitialPaneIDFromMigrationMode(state.selectedMigrationMode());
    originatingApp_ = state.originatingApplication();
    isOriginatingAppPelwick_ =
        originatingApp_ == OriginatingApplicationPelwick || originatingApp_ == OriginatingApplicationPelwickWarranty;
    swCredentials_ = std::move(swCredentials);
    if (auto progress = deps_.services.progress) {
        // The task captures the progress client and not the hub, so the clean-up runs to its end
        // even if the hub goes away first, and it does not hold up the caller.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([progress] {
            progress->removeAbandonedBackups();
        });
    }
    if (deps_.services.scanner) deps_.services.scanner->addClient(weak_from_this());
    // Sets the pane without telling the host, but does start the proximity broadcast when the hub
    // opens on source selection.
    setCurrentPaneID(paneID_);

    // A missing prefetch is logged and does not stop the start. The zero record then passes over
    // the branches that need a request, and the startup mode alone decides.
    if (!isPrimaryProgressClientValuesPrefetchComplete())
        HXLOG_FAULT_AT("-[WelcomeController initWithHost:withManager:swCredentials:]",
                       "The migration daemon's state was not read before the hub was made; taking it as idle");
    auto values = primaryProgressClientState();
    HXLOGF_AT("-[WelcomeController initWithHost:withManager:swCredentials:]",
              "Migration daemon: EngineState [{}] RequestType [{}] RequestState [{}] CombinedSUMigration [{}]",
              values.engineState,
              values.requestType == 1   ? std::string("Upgrade")
              : values.requestType == 4 ? std::string("SoftwareUpdate")
                                        : std::to_string(values.requestType),
              values.requestState, values.isCombinedSUMigration ? "YES" : "NO");
    // Can move to another pane and call the host's secondPartyHasNewTemplate before make has
    // returned, so the host may get that call while it does not yet hold the hub.
    runStartDecision(values);
}

MigrationPaneID WelcomeController::prepareInitialPaneIDFromMigrationMode(std::uint64_t mode) {
    // A mode chosen before the hub passes over pane 1, whose radios would
    // otherwise record the choice (the Connection Details button and the
    // cancel's capture side read it).
    switch (mode) {
        case MigrationModeFromWindows:
            finalOptionSelected_ = WelcomeChoice::FromWindows;
            // The result is not checked: if no controller can be made the pane ID is returned all
            // the same, and templateView then has no new page to give for it.
            ensureController(MigrationPanePairing);
            return MigrationPanePairing;
        case MigrationModeFromKivo:
            finalOptionSelected_ = WelcomeChoice::FromKivoSources;
            ensureController(MigrationPaneChooseSystem);
            return MigrationPaneChooseSystem;
        case MigrationModeToKivo:
            finalOptionSelected_ = WelcomeChoice::ToAnotherKivo;
            ensureController(MigrationPaneToAnotherKivo);
            return MigrationPaneToAnotherKivo;
        default:
            // The hub builds this pane's content itself in view(), so no controller is made.
            return MigrationPaneWelcome;
    }
}

bool WelcomeController::isInPostInlineSUFlow() const {
    return deps_.migrationState->migrationStartupMode() == StartUpModeResumeAfterUpdate;
}

// The order of the tests matters: the two startup modes at the top win over whatever the daemon
// reports. For example, request type 4, combined, with state 2 leads to the restart pane, while
// type 4 not combined sets the start error and begins afresh. Type 2 with a nonzero engine state
// and request state 1 leads to the progress pane.
void WelcomeController::runStartDecision(const MigrationProgressValues& values) {
    const std::uint64_t startUp = deps_.migrationState->migrationStartupMode();
    const bool updateRequest = values.requestType == 1 || values.requestType == 4;
    if (startUp == StartUpModeResumeAfterUpdate) {
        doneUpdating_ = true;
        finalOptionSelected_ = WelcomeChoice::FromKivoSources;
        // Both selections are set by hand because this path skips the welcome page. They must be
        // in place before the move, since the source page picks its body text by
        // finalModeSelected_.
        finalModeSelected_ = MigrationModeFromKivo;
        proceedToSourceSelectionPane();
    } else if (startUp == StartUpModeShiftwell) {
        startAsAFreshMigration();
    } else if (updateRequest && values.isCombinedSUMigration) {
        proceedForRequestState(values.requestState);
    } else if (updateRequest) {
        cannotStartMigrationError_ = 10;
        startAsAFreshMigration();
    } else if (values.engineState != 0) {
        // Update requests were dealt with above, so a nonzero engine state here belongs to some
        // other request, which is picked up where it stands.
        proceedForRequestState(values.requestState);
    } else if (startUp == StartUpModeResumeAfterMigration && values.requestType == 0 && values.requestState == 0) {
        // The daemon has nothing on record, yet the setup state says a migration preceded the
        // restart, so the progress pane is shown rather than a fresh start.
        isProceedingToProgressPanePostReboot_ = true;
        proceedToProgressPane();
    } else {
        startAsAFreshMigration();
    }
}

// States 2 and 3 lead to the restart pane. All others, including finished, cancelled and failed
// (4, 5, 6), go to the progress pane.
void WelcomeController::proceedForRequestState(std::uint32_t requestState) {
    if (requestState == 2 || requestState == 3) {
        proceedToRestartPane();
        return;
    }
    // Set before the move, so that the flag already holds when the progress controller is created.
    isProceedingToProgressPanePostReboot_ = true;
    proceedToProgressPane();
}

void WelcomeController::startAsAFreshMigration() {
    HXLOG_AT("-[WelcomeController startAsAFreshMigration]", "Migration Mode: Fresh");
    // For other callers the hub stays on the pane chosen in construct and waits for the person.
    if (!isOriginatingAppPelwick_) return;
    // The stored credentials are written into this hub first, so that they are in place when the
    // unlock step below starts.
    if (auto creation = deps_.migrationState->qnUserCreation())
        creation->storeQNUserCredentialsToSwUserCredentialsInParentController(*this);
    unlockSystemAndProceedIfNeeded(false);
}

// Broadcasting begins at source selection and carries on through pairing, which neither starts nor
// ends it. Going from source selection to pairing to progress therefore gives begin, nothing, end.
// Pane IDs above MigrationPaneRestart also leave it as it is.
void WelcomeController::setCurrentPaneID(MigrationPaneID paneID) {
    currentPaneID_ = paneID;
    if (paneID == MigrationPaneChooseSystem)
        proximityHandler_->beginBroadcastingForMigration();
    else if (paneID != MigrationPanePairing && paneID <= MigrationPaneRestart)
        proximityHandler_->endBroadcastForMigration();
}

// --- Panes

std::shared_ptr<MigrationPaneController> WelcomeController::controllerForPane(MigrationPaneID paneID) const {
    auto it = controllers_.find(paneID);
    return it == controllers_.end() ? nullptr : it->second;
}

// Replaces a controller the pane already has, together with its state; use ensureController to
// keep it. The last creation argument is true for the customize pane alone.
std::shared_ptr<MigrationPaneController> WelcomeController::makeController(MigrationPaneID paneID,
                                                                           std::optional<platform::Value> system) {
    MigrationPaneCreation creation{shared_from_this(), std::move(system), paneID == MigrationPaneCustomize};
    auto controller = deps_.panes ? deps_.panes->make(paneID, creation) : nullptr;
    if (!controller) {
        HXLOGF_AT("-[WelcomeController makeController]", "Welcome Pane: ERROR: no controller can be made for {} yet",
                  transformer_.nameForPaneID(paneID));
        // Removes the earlier controller too, so that a failed remake leaves the pane without one
        // instead of with a stale one.
        controllers_.erase(paneID);
        return nullptr;
    }
    controllers_[paneID] = controller;
    return controller;
}

std::shared_ptr<MigrationPaneController> WelcomeController::ensureController(MigrationPaneID paneID) {
    if (auto existing = controllerForPane(paneID)) return existing;
    return makeController(paneID);
}

void WelcomeController::dropController(MigrationPaneID paneID) { controllers_.erase(paneID); }

void WelcomeController::exitPane(MigrationPaneID paneID) {
    // Panes without a controller, or whose controller does not implement the operation, are left
    // without a call.
    if (auto controller = controllerForPane(paneID))
        if (controller->implements(MigrationPaneOperation::ExitingThisPane)) controller->exitingThisPane();
}

void WelcomeController::showNewTemplate() {
    if (auto host = host_.lock()) host->secondPartyHasNewTemplate();
}

void WelcomeController::moveTo(MigrationPaneID paneID) {
    HXLOGF_AT("-[WelcomeController moveTo]", "MOVING to {}", transformer_.nameForPaneID(paneID));
    setCurrentPaneID(paneID);
}

// The order is the same in the four proceedTo methods here: pane, controller, host. The host may
// ask for the page as soon as it is told, and templateView reads both the current pane and its
// controller, so telling it earlier would show an old page.
void WelcomeController::proceedToSourceSelectionPane() {
    moveTo(MigrationPaneChooseSystem);
    makeController(MigrationPaneChooseSystem);
    showNewTemplate();
}

void WelcomeController::proceedToProgressPane() {
    moveTo(MigrationPaneProgress);
    makeController(MigrationPaneProgress);
    showNewTemplate();
}

void WelcomeController::proceedToSummaryPane() {
    // The summary is the pane with the ID MigrationPaneError, whatever the outcome of the
    // migration.
    moveTo(MigrationPaneError);
    makeController(MigrationPaneError);
    showNewTemplate();
}

void WelcomeController::proceedToRestartPane() {
    moveTo(MigrationPaneRestart);
    makeController(MigrationPaneRestart);
    showNewTemplate();
}

// --- The page

std::shared_ptr<OnboardingTemplateView> WelcomeController::templateView() {
    const MigrationPaneID pane = currentPaneID_;
    std::shared_ptr<MigrationPaneController> controller;
    if (pane != MigrationPaneWelcome) {
        controller = controllerForPane(pane);
        // With no controller, or an ID past the last pane that has a page, the previous page is
        // returned again; that is null if none was built. Past this test controller is not null
        // for every pane but the welcome one.
        if (!controller || pane > MigrationPaneRestart) return templateView_;
    }
    auto page = std::make_shared<OnboardingTemplateView>();
    auto text = [](const char* key) { return key ? PelwickStrings::localized(key) : std::string(); };
    int style = 2;
    switch (pane) {
        case MigrationPaneWelcome:
            page->title.set(text("WELCOME_TITLE"));
            page->bodyText.set(text("WELCOME_DESCRIPTION"));
            page->setIconSymbol("square.and.arrow.down.on.square.fill");
            style = 1;
            break;
        case MigrationPaneChooseSystem:
            page->title.set(text("SOURCE_SELECTION_TITLE"));
            page->bodyText.set(text(finalModeSelected_ == MigrationModeFromWindows ? "SELECT_SOURCE_WINDOWS_HEADER"
                                                                                  : "SOURCE_SELECTION_DESCRIPTION"));
            break;
        case MigrationPanePairing:
            page->title.set(text("PAIRING_TITLE"));
            page->bodyText.set(text("PAIRING_DESCRIPTION"));
            break;
        case MigrationPaneCustomize: {
            // The configuration may be absent, in which case the ordinary description is used.
            auto config = managedMigrationConfig();
            page->title.set(text("CUSTOMIZATION_TITLE"));
            page->bodyText.set(text(config && config->isManaged() ? "CUSTOMIZATION_MANAGED_MIGRATION_SUBTITLE"
                                                                : "CUSTOMIZATION_DESCRIPTION"));
            break;
        }
        case MigrationPaneProgress:
            // No body text is set here; a controller can supply one later through updateBodyText.
            page->title.set(text("PROGRESS_TITLE"));
            break;
        case MigrationPaneError:
            page->title.set(text("SUMMARY_TITLE"));
            page->bodyText.set(text("SUMMARY_BODY_TEXT"));
            break;
        case MigrationPaneDone:
            page->title.set(controller->titleText());
            page->bodyText.set(controller->bodyText());
            page->setIconSymbol(controller->titleSymbol());
            page->startSymbolAnimation();
            style = 1;
            break;
        case MigrationPaneToAnotherKivo:
            page->title.set(text("SOURCE_AWAITING_SELECTION_TITLE"));
            break;
        case MigrationPaneUpdateSystem:
            page->title.set(text("UPDATE_INSTALLING_TITLE"));
            break;
        case MigrationPaneRestart:
            page->title.set(text("MIGRATION_RESTART_TITLE"));
            page->bodyText.set(text("MIGRATION_RESTART_HEADER"));
            break;
        default:
            break;
    }
    page->contentLayoutStyle.set(style);
    // Stored before the buttons and the content view are set up, so that an updateBodyText made
    // meanwhile lands on this page and not on the one before.
    templateView_ = page;
    setupAllButtons();
    if (pane == MigrationPaneWelcome)
        page->setContentView(view());
    else if (pane != MigrationPaneDone)
        page->setContentView(controller->view());
    page->extraWideContent.set(false);
    return page;
}

// The stack is built once and reused by later welcome pages, so the person's choice survives
// leaving the pane and coming back, unless the credentials ask for the source-serving one.
std::shared_ptr<platform::ui::View> WelcomeController::view() {
    if (contentStackView_) {
        // Every load of the view pre-selects the source-serving choice when the caller asked for it.
        if (wantsToAnotherKivo(swCredentials_)) pressedSomeRadioButton(WelcomeChoice::ToAnotherKivo);
        return contentStackView_;
    }
    contentStackView_ = std::make_shared<platform::ui::StackView>();
    intentionLabel_ = platform::ui::TextField::label(PelwickStrings::localized("WELCOME_WHAT_IS_YOUR_INTENTION"));
    intentionLabel_->accessibilityIdentifier.set(kIntentionLabel);
    // The order of these titles is a contract: kOrder below, the index mapping in
    // pressedSomeRadioButton and the button hidden at index 2 all depend on it. Change them
    // together.
    choices_ = std::make_shared<platform::ui::RadioGroup>(std::vector<std::string>{
        PelwickStrings::localized("WELCOME_MIGRATE_FROM_KIVO_SOURCES_BUTTON_TITLE"),
        PelwickStrings::localized("WELCOME_MIGRATE_FROM_WINDOWS_BUTTON_TITLE"),
        PelwickStrings::localized("WELCOME_MIGRATE_TO_ANOTHER_KIVO_BUTTON_TITLE")});
    choices_->accessibilityIdentifier.set(kChoices);
    choices_->accessibilityLabel.set(PelwickStrings::localized("WELCOME_WHAT_IS_YOUR_INTENTION"));
    // The hub owns the radio group, so a strong capture here would form a cycle and neither would
    // be freed.
    choices_->setAction([weak = weak_from_this()](platform::ui::Control&) {
        auto hub = weak.lock();
        if (!hub) return;
        static constexpr WelcomeChoice kOrder[] = {WelcomeChoice::FromKivoSources, WelcomeChoice::FromWindows,
                                                   WelcomeChoice::ToAnotherKivo};
        long index = hub->choices_->selectedIndex.get();
        if (index >= 0 && index < 3) hub->pressedSomeRadioButton(kOrder[index]);
    });
    contentStackView_->addArrangedSubview(intentionLabel_);
    contentStackView_->addArrangedSubview(choices_);
    contentStackView_->setCustomSpacing(20, *intentionLabel_);
    // Inside this setup program this computer cannot serve as a source.
    if (isOriginatingAppPelwick_) choices_->button(2)->hidden.set(true);
    pressedSomeRadioButton(wantsToAnotherKivo(swCredentials_) ? WelcomeChoice::ToAnotherKivo
                                                              : WelcomeChoice::FromKivoSources);
    return contentStackView_;
}

void WelcomeController::pressedSomeRadioButton(WelcomeChoice choice) {
    // Recorded before the test for the radio group, so a choice made before the view exists still
    // counts.
    finalOptionSelected_ = choice;
    if (!choices_) return;
    long index = choice == WelcomeChoice::FromKivoSources ? 0
                 : choice == WelcomeChoice::FromWindows   ? 1
                 : choice == WelcomeChoice::ToAnotherKivo ? 2
                                                          : -1;
    // After a click the index already matches and is not written again. When the choice comes from
    // code, as in the pre-selection, this line moves the radio button.
    if (choices_->selectedIndex.get() != index) choices_->selectedIndex.set(index);
}

void WelcomeController::viewDidAppear() {
    updateWindowIdentifierWithPaneID(paneID_);
    // exchange returns the old value, so the first hub that wants this goes on and later ones do
    // not. It stands second in the test so that a hub without the request does not use up the one
    // automatic step.
    if (wantsToAnotherKivo(swCredentials_) && !autoContinueDone().exchange(true)) {
        HXLOG_AT("-[WelcomeController viewDidAppear]", "Welcome Pane: moving on to the pane the caller asked for");
        autoPressedRightButton();
    }
}

void WelcomeController::pelwickWillTransitionTo(const std::string& destination) {
    HXLOGF_AT("-[WelcomeController pelwickWillTransitionTo:]", "Setup will transition to {}", destination);
}

// --- Parent interface

void WelcomeController::updateWindowIdentifierWithPaneID(MigrationPaneID paneID) {
    auto host = host_.lock();
    platform::ui::Window* window = host ? host->window() : nullptr;
    if (window) window->accessibilityIdentifier.set(transformer_.nameForPaneID(paneID));
}

// On the main queue the move happens before this returns; from elsewhere it is posted and happens
// later. current is null on a thread that runs no queue, which counts as elsewhere.
void WelcomeController::proceedToNextPane() {
    auto main = platform::DispatchQueue::main();
    auto current = platform::DispatchQueue::current();
    if (current && current->isMain()) {
        proceed();
        return;
    }
    main->async([weak = weak_from_this()] {
        if (auto hub = weak.lock()) hub->proceed();
    });
}

void WelcomeController::autoPressedRightButton() {
    HXLOG_AT("-[WelcomeController autoPressedRightButton]", "Auto-pressed right button.");
    pressedRightButton();
}

void WelcomeController::autoPressedLeftButton() {
    // Within the setup flow, going back from these two panes leaves the hub for the host's
    // previous pane, without passing through pressedLeftButton.
    if (isOriginatingAppPelwick_ && (currentPaneID_ == MigrationPaneChooseSystem || currentPaneID_ == MigrationPanePairing)) {
        if (auto host = host_.lock()) host->goToPreviousPane();
        return;
    }
    pressedLeftButton();
}

void WelcomeController::enableRightButton(bool enabled) {
    if (auto host = host_.lock()) host->setAssistantNextButtonEnabled(enabled);
}

void WelcomeController::updateBodyText(std::optional<std::string> text) {
    // No text clears the body. Before the first page is built the call has no effect.
    if (templateView_) templateView_->bodyText.set(text.value_or(std::string()));
}

void WelcomeController::acknowledgeCompletion() {
    if (deps_.services.progress) deps_.services.progress->acknowledgeCompletion();
}

void WelcomeController::isEngineDoneWithRequestState(
    std::function<void(bool done, std::uint32_t requestState, platform::Value errorsAndWarnings)> answer) {
    // Without a client the answer comes at once on the caller's thread; with one it may come on
    // any thread, so callers that touch the interface must switch to the main queue themselves.
    if (!deps_.services.progress) return answer(false, 0, platform::Value(platform::Array{}));
    deps_.services.progress->isEngineDone(std::move(answer));
}

void WelcomeController::isRestartRequired(std::function<void(bool required)> answer) {
    if (!deps_.services.progress) return answer(false);
    // Counts state 2 alone, whereas proceedForRequestState at the start takes 3 as a restart too.
    deps_.services.progress->currentRequestState(
        [answer = std::move(answer)](std::uint32_t requestState) { answer(requestState == 2); });
}

// The window belongs to the host and may be null while the pane is off screen, so fetch it when
// needed instead of keeping it.
platform::ui::Window* WelcomeController::paneWindow() const {
    auto host = host_.lock();
    return host ? host->window() : nullptr;
}

void WelcomeController::setSwCredentials(platform::ipc::SecretDictionary credentials) {
    swCredentials_ = std::move(credentials);
}

std::shared_ptr<ManagedMigrationConfigurationProtocol> WelcomeController::managedMigrationConfig() const {
    return deps_.migrationState->managedMigrationConfig();
}

void WelcomeController::writeCookiesBeforeUpdating() {
    if (auto host = host_.lock()) host->writeCookiesBeforeUpdating();
}

void WelcomeController::revertCookiesWrittenPreemptivelyBeforeUpdating() {
    if (auto host = host_.lock()) host->revertCookiesWrittenPreemptivelyBeforeUpdating();
}

void WelcomeController::writeCookiesBeforeRestarting() {
    if (auto host = host_.lock()) host->writeCookiesBeforeRestarting();
}

void WelcomeController::enrollInBetaProgram(std::int64_t program) {
    if (auto host = host_.lock()) host->enrollInBetaProgram(program);
}

void WelcomeController::migrationPerformed() {
    collectAnalyticsForSourceKivoIfNeeded();
    if (auto host = host_.lock()) host->migrationPerformedThroughANetworkingMode(wasPerformedThroughANetworkingMode_);
}

void WelcomeController::collectAnalyticsForSourceKivoIfNeeded() {
    constexpr const char* function = "-[WelcomeController collectAnalyticsForSourceKivoIfNeeded]";
    // This computer must have been the source, which is the case when the mode is
    // MigrationModeToKivo. The mode is tested, not the radio choice.
    if (finalModeSelected_ != MigrationModeToKivo) {
        HXLOGF_AT(function, "Skipping collecting source kivo analytics as the starting mode selected was {}",
                  finalModeSelected_);
        return;
    }
    if (!swCredentials_) {
        HXLOG_AT(function, "Unable to collect source kivo analytics as we have no Shiftwell info");
        return;
    }
    // Started from the migration application's nearby-device notification.
    if (deps_.analytics) deps_.analytics->traceWasInitiatedFromSWNotification(wantsToAnotherKivo(swCredentials_));
}

// Posts even from the main thread, so work runs after the current task. Whether the hub still
// exists and is not torn down is tested when the task runs, not when it is posted.
void WelcomeController::onMain(std::function<void(WelcomeController&)> work) {
    platform::DispatchQueue::main()->async([weak = weak_from_this(), work = std::move(work)] {
        auto hub = weak.lock();
        if (hub && !hub->tornDown_) work(*hub);
    });
}

// --- Scanner callbacks

void WelcomeController::systemScannerLostCurrentSourceDisk(bool lost) {
    // Both directions go to the same method: true when the disk went away, false when it came
    // back.
    onMain([lost](WelcomeController& hub) { hub.displayAlertOwingToLosingConnectedDisk(lost); });
}

void WelcomeController::daemonConnectionLost() {
    // paneID_ is read inside the task, on the main queue, and not on the scanner's thread.
    onMain([](WelcomeController& hub) { hub.reportMigrationCrashed(hub.paneID_); });
}
