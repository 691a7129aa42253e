/*
 * Connects the source picker to the migration window's panes. Button presses from the parent go to
 * the picker, and the picker's requests go back to the parent. The page's view starts and ends
 * each visit by joining or leaving a window. During a visit, changes in the picker update the
 * parent's right button and body text on a later turn of the main queue. A final choice stops the
 * observing, is stored, and then moves the parent on; the next appearance clears it and observes
 * again.
 */
#include "migration/source/SourceSelectionController.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"

namespace {

constexpr const char* kFunction = "-[SourceSelectionController]";
// Every kind of scanning.
constexpr std::uint64_t kScanAll = ~std::uint64_t{0};

// The page's view: it tells the page when it joins or leaves a window.
class SourceSelectionView : public platform::ui::View {
public:
    explicit SourceSelectionView(std::weak_ptr<SourceSelectionController> page) : page_(std::move(page)) {
        accessibilityIdentifier.set("SourceSelectionView");
    }
    // Joining a window runs both appearance steps at once, in this order; a null window means the
    // view was taken out. Once the page is gone the move is ignored.
    void didMoveToWindow() override {
        auto page = page_.lock();
        if (!page) return;
        if (window()) {
            page->viewWillAppear();
            page->viewDidAppear();
        } else {
            page->viewWillDisappear();
        }
    }

private:
    // Weak because the page owns this view through view_; a strong pointer would keep both alive
    // for good.
    std::weak_ptr<SourceSelectionController> page_;
};

}  // namespace

std::shared_ptr<SourceSelectionController> SourceSelectionController::make(std::shared_ptr<MigrationPaneParent> parent,
                                                                           std::shared_ptr<SourceScanner> scanner,
                                                                           SourceSelectionChecks checks) {
    // Construction takes two steps because awakeFromNib() hands out weak_from_this(), which is
    // still empty while the constructor runs.
    auto page = std::make_shared<SourceSelectionController>(Token{}, std::move(parent));
    page->awakeFromNib(std::move(scanner), std::move(checks));
    return page;
}

SourceSelectionController::SourceSelectionController(Token, std::shared_ptr<MigrationPaneParent> parent)
    : parentController_(std::move(parent)) {}

SourceSelectionController::~SourceSelectionController() { stopObserving(); }

void SourceSelectionController::awakeFromNib(std::shared_ptr<SourceScanner> scanner, SourceSelectionChecks checks) {
    // The handlers below are handed to the picker, so they hold the parent weakly: the picker does
    // not keep it alive, and a request that comes after the parent is gone does nothing.
    std::weak_ptr<MigrationPaneParent> hub = parentController_;
    selectSourceViewController_ = SelectSourceViewController::make(
        std::move(scanner),
        [hub](std::optional<std::string> message, bool show) {
            if (auto parent = hub.lock()) parent->spinnerHandler(std::move(message), show);
        },
        std::move(checks));
    selectSourceViewController_->setDelegate(this);
    HXLOG_AT(kFunction, "SourceSelection: Scanning [All]");
    if (parentController_) parentController_->setRequestedClientScannerState(kScanAll);
    view_ = std::make_shared<SourceSelectionView>(weak_from_this());
    selectSourceViewController_->installSelectViewInSuperview(view_);
    selectSourceViewController_->setEditWifiHandler([hub] {
        if (auto parent = hub.lock()) parent->sideTripTo(0);
    });
    selectSourceViewController_->setBetaEnrollmentHandler([hub](std::int64_t program) {
        if (auto parent = hub.lock()) parent->enrollInBetaProgram(program);
    });
    selectSourceViewController_->setUpdateSystemHandler([hub](std::uint64_t kind) {
        HXLOG_AT(kFunction, "Attempting an inline SU");
        if (auto parent = hub.lock()) parent->updateSystem(kind);
    });
}

bool SourceSelectionController::implements(MigrationPaneOperation operation) const {
    // Lists the operations this page answers; one that is missing here is reported as not
    // implemented, even if a method for it exists.
    switch (operation) {
        case MigrationPaneOperation::ExitingThisPane:
        case MigrationPaneOperation::PressedLeftButton:
        case MigrationPaneOperation::PressedRightButton:
        case MigrationPaneOperation::FinalSystemSelected:
            return true;
        default:
            return false;
    }
}

std::shared_ptr<platform::ui::View> SourceSelectionController::view() { return view_; }

void SourceSelectionController::viewWillAppear() {
    HXLOG_AT(kFunction, "SourceSelection: View appearing");
    // Forgets the choice of an earlier visit, so that finalSystemSelected() gives nothing until a
    // new one is made.
    finalSystemSelected_.reset();
    // Has to come before the two pickerChanged() calls at the end, which return at once when the
    // page is not observing.
    startObserving();
    auto& picker = *selectSourceViewController_;
    picker.setMigrateMode(parentController_ ? parentController_->finalModeSelected() : 0);
    auto highlighted = picker.highlightedSystem();
    // Either reason is enough for a full reset: a network source was highlighted, or the parent
    // has finished updating. It is worked out before the reset, while the earlier highlight can
    // still be read.
    const bool full = (highlighted && highlighted->isNetworkKind()) || (parentController_ && parentController_->doneUpdating());
    picker.resetForNewSelection(full);
    picker.viewWillAppear();
    // Sends the current button state and heading by hand, so the parent is brought up to date even
    // if the picker reports no change.
    pickerChanged("selectActionAvailable");
    pickerChanged("headingText");
}

void SourceSelectionController::viewDidAppear() {
    if (parentController_) parentController_->updateWindowIdentifierWithPaneID(MigrationPaneChooseSystem);
}

void SourceSelectionController::viewWillDisappear() { selectSourceViewController_->viewWillDisappear(); }

void SourceSelectionController::startObserving() {
    if (startedObserving_) return;
    // The picker belongs to the page, so an observer with a strong pointer would form a cycle.
    selectSourceViewController_->setChangeObserver([weak = weak_from_this()](const std::string& key) {
        if (auto self = weak.lock()) self->pickerChanged(key);
    });
    startedObserving_ = true;
}

void SourceSelectionController::stopObserving() {
    // Makes repeated calls harmless: a final choice, leaving the pane and the destructor may each
    // call this in turn.
    if (!startedObserving_) return;
    if (selectSourceViewController_) selectSourceViewController_->setChangeObserver({});
    startedObserving_ = false;
}

void SourceSelectionController::pickerChanged(const std::string& key) {
    // Tested when the notice arrives. Work queued before observing stopped still runs and relies
    // on its own check of the current pane.
    if (!startedObserving_) return;
    if (key == "selectActionAvailable") {
        // The value is read when the turn runs, not when the change came, so after several quick
        // changes each queued update sends the latest state. The pane is checked then too, because
        // the person may have moved on and the button would belong to another pane.
        onNextTurn([](SourceSelectionController& page) {
            if (page.parentController_ && page.parentController_->currentPaneID() == MigrationPaneChooseSystem)
                page.parentController_->enableRightButton(page.selectSourceViewController_->selectActionAvailable());
        });
    } else if (key == "headingText") {
        onNextTurn([](SourceSelectionController& page) {
            if (page.parentController_ && page.parentController_->currentPaneID() == MigrationPaneChooseSystem)
                page.parentController_->updateBodyText(page.selectSourceViewController_->headingText());
        });
    }
}

void SourceSelectionController::onNextTurn(std::function<void(SourceSelectionController&)> work) {
    // Runs after the current call has returned, and drops the work if the page has been destroyed
    // by then.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void SourceSelectionController::pressedRightButton() {
    onNextTurn([](SourceSelectionController& page) {
        // Disabled before the picker acts, so a second press cannot start the selection again. An
        // update the picker causes is queued behind this turn and can enable the button once more.
        if (page.parentController_) page.parentController_->enableRightButton(false);
        page.selectSourceViewController_->pressedSelectButton();
    });
}

bool SourceSelectionController::pressedLeftButton() { return selectSourceViewController_->pressedBackButton(); }

std::optional<platform::Value> SourceSelectionController::finalSystemSelected() const {
    if (!finalSystemSelected_) return std::nullopt;
    return finalSystemSelected_->value();
}

void SourceSelectionController::userMadeFinalMigrationSourceSelection(const SourceSystemPtr& source) {
    HXLOG_AT(kFunction, "SourceSelection: Final selection done | Observing [Stop]");
    // Comes first so that later notices from the picker no longer change the parent's button or
    // text.
    stopObserving();
    HXLOGF_AT(kFunction, "SourceSelection: Source system has been finalized: {}", source ? source->identifier : "(null)");
    // Stored before the parent is told to move on, so that finalSystemSelected() already has the
    // answer if the parent asks during that call.
    finalSystemSelected_ = source;
    if (parentController_) parentController_->autoPressedRightButton();
}

void SourceSelectionController::daemonConnectionLost() {
    // Reported under this page's own pane ID, whichever pane is current.
    if (parentController_) parentController_->reportMigrationCrashed(MigrationPaneChooseSystem);
}

void SourceSelectionController::exitingThisPane() {
    // After a final choice the observing has already ended and this does nothing; it matters when
    // the pane is left without one.
    stopObserving();
    HXLOG_AT(kFunction, "SourceSelection: Exiting");
}
