/*
 * Hosts the transfer's view in a pane and turns the transfer's end into one outcome for the hub.
 * make creates the object and then wires the view's handlers; the view's appearing starts the
 * source-name observer and the poll, and leaving the pane stops both. A completion from the view
 * or from a poll goes through migrationRequestCompletedState to handleCompletion on the main
 * queue. There completionHandled_ lets only the first one through, and progressDone_ tells that
 * the pane was cancelled or has already moved on. Stored and queued closures hold the hub and this
 * controller weakly, so they do nothing once these are gone.
 */
#include "migration/progress/ProgressController.h"

#include "app/panes/HXLogManager.h"
#include "migration/progress/PaneAppearanceView.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationProgressListener.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

namespace ui = platform::ui;

namespace {

constexpr const char* kCompletionFunction = "-[ProgressController migrationRequestCompletedState:advancingTo:withErrorsAndWarnings:]";
constexpr const char* kPollFunction = "-[ProgressController startPollingForHasTheMigrationEngineCompletedAllTasks]";
constexpr const char* kAlertFunction = "-[ProgressController displaySizeErrorSheet]";
// The finalModeSelected value for which the pane keeps a fixed header and ignores the source's
// name.
constexpr std::uint64_t kFinalModeToKivo = 2;
// These codes are compared without looking at the error's domain; an error with any other code is
// filed through addError.
constexpr std::int64_t kWarningCode = 2;
constexpr std::int64_t kOutOfSpaceCode = 5;
constexpr std::int64_t kDiskEncryptionCode = 6;

// An item of the engine's list as an error: error dictionaries as they
// are, strings wrapped; anything else is not an error.
std::optional<platform::Error> errorOf(const platform::Value& item) {
    using namespace platform::migration;
    // A plain string gets code 1, which is none of the three special codes above, so
    // handleCompletion passes it to addError with the string as its description.
    if (item.stringValue())
        return platform::Error(kFindingErrorDomain, 1,
                               platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey, *item.stringValue()}}));
    if (!item.dictionaryValue()) return std::nullopt;
    const platform::Value* domain = item.find(kFindingDomain);
    const platform::Value* code = item.find(kFindingCode);
    // A dictionary needs both a string domain and a whole-number code. If either is missing the
    // item yields nothing and handleCompletion skips it; a missing user info is accepted and
    // becomes an empty value.
    if (!domain || !domain->stringValue() || !code || !platform::wholeNumber(*code)) return std::nullopt;
    const platform::Value* info = item.find(kFindingUserInfo);
    return platform::Error(*domain->stringValue(), *platform::wholeNumber(*code), info ? *info : platform::Value());
}

}  // namespace

std::shared_ptr<ProgressController> ProgressController::make(const MigrationPaneCreation& creation,
                                                             MigrationProgressEnvironment environment) {
    auto controller = std::make_shared<ProgressController>(Token{}, creation.parent);
    // Runs after make_shared because it calls shared_from_this, which works only once a shared_ptr
    // owns the object. It also creates progressViewController_, which the other methods use
    // without a null check.
    controller->awakeFromNib(std::move(environment));
    return controller;
}

ProgressController::ProgressController(Token, std::shared_ptr<MigrationPaneParent> parent)
    : parent_(std::move(parent)), view_(std::make_shared<PaneAppearanceView>()) {
    view_->accessibilityIdentifier.set("ProgressView");
}

// A pane destroyed without exitingThisPane still stops its timer here.
ProgressController::~ProgressController() { invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks(); }

bool ProgressController::implements(MigrationPaneOperation operation) const {
    switch (operation) {
        // These cases match this class's overrides of the same names. A newly supported operation
        // needs its case here too, since the default answers false.
        case MigrationPaneOperation::ExitingThisPane:
        case MigrationPaneOperation::ProgressDone:
        case MigrationPaneOperation::DisplayReconfirmQuitAlert:
        case MigrationPaneOperation::DisplayConnectionDetailsSheet:
        case MigrationPaneOperation::DisplayAlertForLosingSourceDisk:
            return true;
        default:
            return false;
    }
}

void ProgressController::awakeFromNib(MigrationProgressEnvironment environment) {
    // Without a hub the mode counts as not being the one to another Kivo.
    const bool toAnotherKivo = parent_ && parent_->finalModeSelected() == kFinalModeToKivo;
    progressViewController_ = MigrationProgressViewController::initAsToAnotherKivo(toAnotherKivo, std::move(environment));
    progressViewController_->setDelegate(std::static_pointer_cast<MigrationProgressViewDelegate>(shared_from_this()));
    std::weak_ptr<MigrationPaneParent> hub = parent_;
    progressViewController_->setEditWifiHandler([hub] {
        if (auto parent = hub.lock()) parent->sideTripTo(0);
    });
    // This controller owns progressViewController_, so a strong capture in a handler stored there
    // would be a cycle and neither object would be freed.
    std::weak_ptr<ProgressController> weak = weak_from_this();
    progressViewController_->setCancelHandler([weak] {
        if (auto me = weak.lock()) me->cancelMigration();
    });
    // A lost connection is reported to the hub as a crash, under this pane's ID; it does not pass
    // through handleCompletion.
    progressViewController_->setConnectionLostHandler([hub] {
        if (auto parent = hub.lock()) parent->reportMigrationCrashed(MigrationPaneProgress);
    });
    progressViewController_->installProgressViewInSuperview(*view_);
    // Both appearance steps run from this one callback, in this order: header, observer and poll
    // first, then the view mode and the connection details.
    view_->appeared = [weak] {
        if (auto me = weak.lock()) {
            me->viewWillAppear();
            me->viewDidAppear();
        }
    };
    view_->disappeared = [weak] {
        if (auto me = weak.lock()) {
            // Cleared so that a set-up still queued by viewDidAppear finds the page gone and does
            // nothing.
            me->appeared_ = false;
            me->progressViewController_->viewDidDisappear();
        }
    };
}

std::shared_ptr<ui::View> ProgressController::view() { return view_; }

void ProgressController::viewWillAppear() {
    if (!parent_) return;
    parent_->setRequestedClientScannerState(0);
    // The first match wins: the fixed header for the mode to another Kivo, then the source's name,
    // then the post-restart text for request state 4. If none applies, the body text stays as it
    // is.
    std::optional<std::string> body;
    if (parent_->finalModeSelected() == kFinalModeToKivo)
        body = ProgressStrings::localized("MIGRATION_PROGRESS_HEADER_TO");
    else if (auto source = progressViewController_->sourceName())
        body = ProgressStrings::formatted("MIGRATION_PROGRESS_HEADER", {*source});
    else if (progressViewController_->requestState() == 4)
        body = ProgressStrings::localized("MIGRATION_PROGRESS_HEADER_POST_RESTART");
    if (body) {
        std::weak_ptr<MigrationPaneParent> hub = parent_;
        // The text is set on a later turn of the main queue, not while the view is still handling
        // its appearance.
        platform::DispatchQueue::main()->async([hub, body] {
            if (auto parent = hub.lock()) parent->updateBodyText(body);
        });
    }
    startObserving();
    startPollingForHasTheMigrationEngineCompletedAllTasks();
}

void ProgressController::viewDidAppear() {
    // Set before the hub is checked, because setUpConnectionDetailsIfOffered relies on it when its
    // queued turn comes.
    appeared_ = true;
    if (!parent_) return;
    parent_->updateWindowIdentifierWithPaneID(MigrationPaneProgress);
    progressViewController_->switchToCorrectViewMode();
    progressViewController_->viewDidAppear();
    // The hub sets its buttons up on the main queue's next turn after it
    // shows the page: only then does it know whether it offers the button.
    platform::DispatchQueue::main()->async([weak = weak_from_this()] {
        if (auto me = weak.lock()) me->setUpConnectionDetailsIfOffered();
    });
}

void ProgressController::setUpConnectionDetailsIfOffered() {
    // Tested again at this point because the page may have disappeared between the queuing and
    // this call.
    if (!appeared_ || !parent_ || !parent_->shouldSetupForAlternateButton()) return;
    HXLOG_AT("-[ProgressController viewDidAppear]", "ProgressPane: Setting up ConnectionDetails sheet.");
    // The button opens nothing until the sheet is built: it is enabled then.
    std::weak_ptr<MigrationPaneParent> hub = parent_;
    // Registered before the set-up starts, so the sheet cannot become ready with no handler in
    // place.
    progressViewController_->setConnectionsSheetReadyHandler([hub] {
        if (auto parent = hub.lock()) parent->enableAlternateButton(true);
    });
    progressViewController_->setUpConnectionDetailsSheet();
}

void ProgressController::startObserving() {
    std::weak_ptr<ProgressController> weak = weak_from_this();
    progressViewController_->setSourceNameObserver([weak] {
        if (auto me = weak.lock()) me->sourceNameChanged();
    });
    // The flag starts out true, so sourceNameChanged ignores names until this line has run.
    stoppedObserving_ = false;
}

void ProgressController::stopObserving() {
    // Makes a second call harmless. For a pane that never appeared the flag is still true, so the
    // progress view is not torn down either.
    if (stoppedObserving_) return;
    HXLOG_AT("-[ProgressController stopObserving]", "ProgressController: stopping observation");
    stoppedObserving_ = true;
    // The observer is removed before the teardown, so a name change during it does not reach this
    // controller.
    progressViewController_->setSourceNameObserver(nullptr);
    progressViewController_->tearDown();
}

void ProgressController::sourceNameChanged() {
    auto source = progressViewController_->sourceName();
    // A missing name leaves the current header in place instead of filling the placeholder with
    // nothing.
    if (!parent_ || !source || stoppedObserving_) return;
    // This computer serving as the source keeps its own header.
    if (parent_->finalModeSelected() == kFinalModeToKivo) return;
    parent_->updateBodyText(ProgressStrings::formatted("MIGRATION_PROGRESS_HEADER", {*source}));
}

// --- The poll

void ProgressController::startPollingForHasTheMigrationEngineCompletedAllTasks() {
    // Each appearance of the view comes through here; dropping the old timer first keeps a single
    // poll running.
    invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks();
    std::weak_ptr<ProgressController> weak = weak_from_this();
    poll_ = platform::Timer::schedule(kPollInterval, true, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->pollEngine();
    });
}

void ProgressController::invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks() {
    if (!poll_) return;
    poll_->invalidate();
    // The reset also makes isPolling answer false, and lets this method be called again at no
    // cost.
    poll_.reset();
}

void ProgressController::pollEngine() {
    if (!parent_) return;
    // The answer is awaited on the main queue, bounded, never blocking it:
    // whichever comes first, the answer or the bound, decides.
    struct Tick {
        // Claimed with exchange by whichever of the answer and the bound runs first; the loser
        // sees true and returns. Each tick has its own flag, so a late answer to one poll cannot
        // settle the next.
        std::atomic<bool> settled{false};
        std::shared_ptr<platform::DelayedCall> bound;
    };
    auto tick = std::make_shared<Tick>();
    std::weak_ptr<ProgressController> weak = weak_from_this();
    // After this bound an answer is dropped even if it says done. Nothing is retried here; the
    // timer's next tick asks again.
    tick->bound = platform::DispatchQueue::main()->asyncAfter(kPollAnswerBound, [tick] {
        if (tick->settled.exchange(true)) return;
        HXLOG_AT(kPollFunction, "ERROR: Timed out polling the migration engine for its request state");
    });
    std::weak_ptr<MigrationPaneParent> hub = parent_;
    // The engine is asked from a background queue, so a slow call does not hold up the main
    // thread. The hub is locked there and may already be gone; the bound then ends the tick.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([hub, tick, weak] {
        auto parent = hub.lock();
        if (!parent) return;
        parent->isEngineDoneWithRequestState([tick, weak](bool done, std::uint32_t state, platform::Value list) {
            // The answer hops to the main queue, where the bound runs as well, so tick->bound and
            // the controller are touched only there.
            platform::DispatchQueue::main()->async([tick, weak, done, state, list] {
                if (tick->settled.exchange(true)) return;
                if (tick->bound) tick->bound->cancel();
                auto me = weak.lock();
                if (!me) return;
                // The poll keeps running after this; only a finished request leads to a
                // completion.
                if (!done) {
                    HXLOGF_AT(kPollFunction, "Migration request is not yet done (state {})", state);
                    return;
                }
                HXLOGF_AT(kPollFunction, "Migration request is done (state {}) with: {}", state, list.description());
                // State 0 marks the completion as coming from a poll, and the engine's state is
                // passed as the one advanced to. With an engine state of 7, the log would read
                // "from state: 0 (Client polled)-> state: 7".
                me->migrationRequestCompletedState(0, state, list);
            });
        });
    });
}

// --- Completion

void ProgressController::migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                                        const platform::Value& errorsAndWarnings) {
    auto current = platform::DispatchQueue::current();
    // On the main queue the completion is handled before this call returns; from elsewhere it is
    // queued.
    if (current && current->isMain()) return handleCompletion(state, advancingTo, errorsAndWarnings);
    std::weak_ptr<ProgressController> weak = weak_from_this();
    // The list is captured by value, since the caller's reference may no longer be valid when the
    // block runs.
    platform::DispatchQueue::main()->async([weak, state, advancingTo, errorsAndWarnings] {
        if (auto me = weak.lock()) me->handleCompletion(state, advancingTo, errorsAndWarnings);
    });
}

void ProgressController::handleCompletion(std::uint64_t state, std::uint64_t advancingTo,
                                          const platform::Value& errorsAndWarnings) {
    // The view's report and a poll's are one completion: the first is acted on.
    if (completionHandled_) return;
    // Set before any other work and not cleared in this class, so one controller acts on one
    // completion. Even one that ends in the out-of-space alert uses it up.
    completionHandled_ = true;
    invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks();
    // True here after cancelMigration: the poll is already stopped above, but nothing is filed and
    // Continue is not pressed.
    if (progressDone_) {
        HXLOG_AT(kCompletionFunction, "Ignoring any further Engine completion messages as we have already moved "
                                      "ahead from the Progress pane.");
        return;
    }
    HXLOGF_AT(kCompletionFunction, "Migration request completed from state: {}{}-> state: {} with errors: {}", state,
              state == 0 ? " (Client polled)" : " ", advancingTo, errorsAndWarnings.description());
    if (!parent_) return;
    bool outOfSpace = false;
    // A value that is not an array counts as an empty list, and the pane goes on as after a clean
    // transfer.
    if (const platform::Array* list = errorsAndWarnings.arrayValue()) {
        for (const platform::Value& item : *list) {
            auto error = errorOf(item);
            if (!error) continue;
            // The whole list is sorted before anything is decided. With codes 2, 5 and 9, the hub
            // gets one warning and one error, and the 5 then leads to the alert.
            if (error->code == kWarningCode)
                parent_->addWarning(*error);
            else if (error->code == kOutOfSpaceCode)
                outOfSpace = true;
            else if (error->code == kDiskEncryptionCode)
                parent_->setShouldWarnForFDE(true);
            else
                parent_->addError(*error);
        }
    }
    // The pane stays here: progressDone_ remains false and Continue is not pressed, so the person
    // chooses in the alert between going back and cancelling.
    if (outOfSpace) {
        displaySizeErrorSheet();
        parent_->setRequestedClientScannerState(MigrationPaneParent::kScannerStateStopped);
        return;
    }
    // Closes sheets one after another until none is attached, so that none covers the next page.
    // Alerts from presentAlert treat Abort as no answer, so closing the quit question this way
    // does not cancel anything.
    if (ui::Window* window = parent_->paneWindow())
        while (ui::Window* sheet = window->attachedSheet()) window->endSheet(*sheet, ui::ModalResponse::Abort);
    const bool network = progressViewController_->showNetworkRecommendation();
    if (network) parent_->setWasPerformedThroughANetworkingMode(true);
    // The answer is only logged; moving on does not wait for it.
    parent_->isRestartRequired([network](bool restart) {
        HXLOGF_AT(kCompletionFunction, "Done with Progress (Restart required [{}], Network mode [{}])",
                  restart ? "Yes" : "No", network ? "Yes" : "No");
    });
    // Set before the press is queued, so progressDone() already answers true when the hub handles
    // it.
    progressDone_ = true;
    std::weak_ptr<MigrationPaneParent> hub = parent_;
    platform::DispatchQueue::main()->async([hub] {
        HXLOG_AT(kCompletionFunction, "Auto-progressing from Progress pane");
        if (auto parent = hub.lock()) parent->autoPressedRightButton();
    });
}

// --- Alerts and requests of the hub

void ProgressController::presentAlert(std::shared_ptr<ui::Alert> alert, std::function<void(long)> answer) {
    // Kept even when there is no window to show it on, and not cleared when the alert closes, so
    // shownAlert() returns the latest alert made, which need not be on screen.
    shownAlert_ = alert;
    ui::Window* window = parent_ ? parent_->paneWindow() : nullptr;
    // Without a window the answer is never called, so neither button's action takes place.
    if (!window) {
        HXLOGF_AT(kAlertFunction, "Progress: no window to show the alert \"{}\" on", alert->messageText());
        return;
    }
    alert->beginSheetModal(*window, [answer = std::move(answer)](long response) {
        // Abort means the sheet was closed by code, as handleCompletion does, and not by a button.
        // Without this test the out-of-space alert would take it for Cancel and cancel the
        // migration.
        if (response != ui::ModalResponse::Abort) answer(response);
    });
}

void ProgressController::displaySizeErrorSheet() {
    HXLOG_AT(kAlertFunction, "Progress: Alert [Space]");
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    alert->setMessageText(ProgressStrings::localized("MIGRATION_PROGRESS_OUT_OF_SPACE_ERROR_TITLE"));
    alert->setInformativeText(ProgressStrings::localized("MIGRATION_PROGRESS_OUT_OF_SPACE_ERROR_MSG"));
    alert->addButton(ProgressStrings::localized("GO_BACK_BUTTON"));
    alert->addButton(ProgressStrings::localized("CANCEL_BUTTON"));
    std::weak_ptr<ProgressController> weak = weak_from_this();
    presentAlert(alert, [weak](long response) {
        auto me = weak.lock();
        if (!me) return;
        // The first button is the one added first, Go Back; any other answer that gets here
        // cancels.
        if (response == ui::ModalResponse::AlertFirstButton) {
            HXLOG_AT(kAlertFunction, "Progress: Alert [Space] Action: Back");
            if (me->parent_) me->parent_->autoPressedLeftButton();
        } else {
            HXLOG_AT(kAlertFunction, "Progress: Alert [Space] Action: Cancel");
            me->cancelMigration();
        }
    });
}

void ProgressController::displayReconfirmQuitAlert() {
    HXLOG_AT(kAlertFunction, "Progress: Alert [Reconfirm quit]");
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    alert->setMessageText(ProgressStrings::localized("QUIT_RECONFIRMATION_TITLE"));
    alert->setInformativeText(ProgressStrings::localized("MESSAGE_QUIT_MIGRATION"));
    alert->addButton(ProgressStrings::localized("QUIT_BUTTON"));
    alert->addButton(ProgressStrings::localized("CANCEL_BUTTON"));
    std::weak_ptr<ProgressController> weak = weak_from_this();
    presentAlert(alert, [weak](long response) {
        auto me = weak.lock();
        if (!me) return;
        // The order of the addButton calls decides this: Quit is first. Cancel only logs, and the
        // transfer goes on.
        if (response == ui::ModalResponse::AlertFirstButton) {
            HXLOG_AT(kAlertFunction, "Progress: Alert [Reconfirm quit] Action: Quit");
            me->cancelMigration();
        } else {
            HXLOG_AT(kAlertFunction, "Progress: Alert [Reconfirm quit] Action: Cancel");
        }
    });
}

void ProgressController::cancelMigration() {
    // Set before the hub is told, so a completion that arrives during or after the cancelling is
    // ignored by handleCompletion.
    progressDone_ = true;
    HXLOG_AT("-[ProgressController cancelMigration]", "Progress: User cancelled migration");
    if (parent_) parent_->cancelMigrationFromWindow(parent_->paneWindow());
}

void ProgressController::displayAlertForLosingSourceDisk(bool lost) { progressViewController_->showReconnecting(lost); }

void ProgressController::displayConnectionDetailsSheet() {
    if (!progressViewController_->connectionsDetailsController()) {
        // The sheet is built once the links are known; until then there is nothing to show.
        HXLOG_AT("-[ProgressController displayConnectionDetailsSheet]",
                 "Progress Pane: Connection Details are not ready yet");
        return;
    }
    progressViewController_->displayConnectionDetailsSheet();
}

void ProgressController::exitingThisPane() {
    HXLOG_AT("-[ProgressController exitingThisPane]", "Exiting Progress pane");
    stopObserving();
    // Called separately because stopObserving returns early when observing has already stopped.
    invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks();
}
