/*
 * Runs the setup window: it shows one pane at a time, turns clicks into questions to that pane,
 * and lets the flow controller decide where an agreed step leads. A click goes through
 * acceptClick, askPane and paneAnswered to _processUserInput, which marks the request busy on the
 * apply-settings queue. The flow's answer returns to the main queue, where a neighbouring pane is
 * looked up and activated. A request that has set the busy flag must reach endRequest, or later
 * clicks are dropped. Side trips return through the same path, and an error alert's move-on takes
 * the same flag.
 */
#include "app/window/PelwickWindowController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickStrings.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/CountryControllerProtocol.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickClosingScreens.h"
#include "app/window/PelwickGreetingScreen.h"
#include "app/window/PelwickRemoteUIContentController.h"
#include "app/window/PelwickShieldsController.h"
#include "app/window/PelwickWindow.h"
#include "flow/engine/HXFlowController.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <deque>
#include <mutex>

// What more than one thread reads: the panes and the side trip (main thread
// writes, the flow controller's threads read), and the busy flag with the
// move-ons waiting for the running request (only on "apply-settings"). Kept
// apart from the controller so that work on other threads never holds the
// controller itself.
struct PelwickWindowController::NavigationState {
    // Guards current, originating and destination. The busy flag and the waiting move-ons need no
    // lock, because they are touched only by tasks of one serial queue.
    mutable std::mutex mutex;
    std::shared_ptr<PelwickViewController> current;
    // Where the side trip started. onSideTrip() judges by this pointer alone, so it has to be
    // cleared when the trip ends or could not start.
    std::shared_ptr<PelwickViewController> originating;
    // The kind name the side trip was asked for. paneAgreed compares it with the shown pane's
    // identifier to tell whether Back leaves the trip.
    std::optional<std::string> destination;

    // Only on "apply-settings".
    bool busy = false;
    // Move-ons from error alerts that were answered during a running request. endRequest hands
    // them out oldest first, one for each request that ends.
    std::deque<std::function<void()>> waitingMoveOns;
    // The busy flag for readers on other threads.
    std::atomic<bool> busyForReaders{false};

    // Hands out a shared copy, so the pane stays alive for the caller after the lock is released,
    // even if another pane becomes current meanwhile.
    std::shared_ptr<PelwickViewController> currentPane() const {
        std::lock_guard lock(mutex);
        return current;
    }
    // A null pane is never current, so an expired weak pointer fails this test even while no pane
    // is shown at all.
    bool isCurrent(const std::shared_ptr<PelwickViewController>& pane) const {
        std::lock_guard lock(mutex);
        return pane && pane == current;
    }
    bool onSideTrip() const {
        std::lock_guard lock(mutex);
        return static_cast<bool>(originating);
    }
};

namespace {

using platform::ui::Button;
using platform::ui::OnboardingTemplateContainer;
using platform::ui::Responder;
using NavigationType = PelwickWindowControllerNavigationType;
using CompletionAction = PelwickWindowControllerFlowCompletionAction;


platform::QueuePtr mainQueue() { return platform::DispatchQueue::main(); }

// Lets a log line name a pane that may already be gone.
std::string identifierOf(const std::shared_ptr<PelwickViewController>& pane) {
    return pane ? pane->identifier() : std::string("(null)");
}

// Where a move through the flow logs the pane it leaves and the one it reaches.
struct PaneStep {
    const char* askedIn;
    const char* arrivedIn;
    const char* name;
};

// Both entries are static, so a queued task can keep the returned reference.
const PaneStep& paneStep(bool forward) {
    static constexpr PaneStep next{"-[PelwickWindowController _showNextPane]_block_invoke",
                                   "-[PelwickWindowController _showNextPane]_block_invoke_3", "Next"};
    static constexpr PaneStep previous{"-[PelwickWindowController _showPreviousPane]_block_invoke",
                                       "-[PelwickWindowController _showPreviousPane]_block_invoke_3", "Previous"};
    return forward ? next : previous;
}

// Null both when the state manager is gone and when it has no analytics manager, so callers test
// just the one result.
std::shared_ptr<HXAnalyticsManagerProtocol> analyticsOf(const std::weak_ptr<SetupStateManager>& state) {
    auto strong = state.lock();
    return strong ? strong->analyticsManager() : nullptr;
}

std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvanceOf(const std::weak_ptr<SetupStateManager>& state) {
    auto strong = state.lock();
    return strong ? strong->autoAdvanceManager() : nullptr;
}

// Only 1 and 2 have a style of their own; 0, 3 and any other number give a warning.
platform::ui::AlertStyle alertStyleFor(unsigned long style) {
    switch (style) {
    case 1:
        return platform::ui::AlertStyle::Informational;
    case 2:
        return platform::ui::AlertStyle::Critical;
    default:
        return platform::ui::AlertStyle::Warning;
    }
}

// The buttons of the container, in the order the bindings use.
enum ButtonSlot { kSecondary = 0, kCancel = 1, kBack = 2, kPrimary = 3 };

}  // namespace

// MARK: - Construction

PelwickWindowController::PelwickWindowController()
    : platform::ui::WindowController(kInterfaceName),
      applySettingsQueue_(
          platform::DispatchQueue::makeSerial(kApplySettingsQueueLabel, platform::QoS::UserInteractive)),
      paneSequencingQueue_(platform::DispatchQueue::makeSerial(kPaneSequencingQueueLabel)),
      state_(std::make_shared<NavigationState>()),
      remoteUIContentView_(std::make_shared<platform::ui::View>(platform::ui::Rect{})),
      bookends_(std::make_shared<PelwickBookendViews>()) {}

PelwickWindowController::~PelwickWindowController() {
    // The delayed step holds the controller weakly and would find it gone; cancelling spares the
    // queue a pointless wake-up.
    if (pendingAutoAdvance_) pendingAutoAdvance_->cancel();
}

// Works only while a shared_ptr owns the controller, so neither this nor weakSelf may be called
// from the constructor or the destructor.
std::shared_ptr<PelwickWindowController> PelwickWindowController::self() {
    return std::static_pointer_cast<PelwickWindowController>(shared_from_this());
}

std::weak_ptr<PelwickWindowController> PelwickWindowController::weakSelf() { return self(); }

// Has to come before setupMainWindow, which installs the delegate and prepares the first item only
// if a flow is there. Steps already queued keep the flow they copied, so a later replacement does
// not reach them.
void PelwickWindowController::setFlowController(std::shared_ptr<HXFlowController> flowController) {
    flowController_ = std::move(flowController);
}

// Has to come before the window loads, because windowDidLoad makes the shield windows only if a
// shields controller is set by then.
void PelwickWindowController::setShieldsController(std::shared_ptr<PelwickShieldsController> shields) {
    shields_ = std::move(shields);
}

void PelwickWindowController::setBookendViews(std::shared_ptr<PelwickBookendViews> bookends) {
    // Null is ignored, and the constructor makes a default object, so bookends_ is never null.
    if (!bookends) return;
    bookends_ = std::move(bookends);
    // A content controller made before keeps the old ones only while nothing is shown.
    if (remoteUI_ && !remoteUI_->displayingRemoteUIContentView()) remoteUI_.reset();
}

// MARK: - Remote interface content

PelwickRemoteUIContentController& PelwickWindowController::remoteUI() {
    // Made on first use rather than in the constructor, because weakSelf needs a controller that
    // is already owned. It is made again after setBookendViews has dropped it.
    if (!remoteUI_) remoteUI_ = std::make_unique<PelwickRemoteUIContentController>(weakSelf(), bookends_);
    return *remoteUI_;
}

void PelwickWindowController::displayRemoteUIView() {
    platform::assertMainThread("PelwickWindowController::displayRemoteUIView");
    remoteUI().displayRemoteUIView();
}

void PelwickWindowController::hideRemoteUIView() {
    platform::assertMainThread("PelwickWindowController::hideRemoteUIView");
    remoteUI().hideRemoteUIView();
}

bool PelwickWindowController::displayingRemoteUIContentView() const {
    // Reads the pointer directly, so that merely asking does not create the content controller.
    return remoteUI_ && remoteUI_->displayingRemoteUIContentView();
}

void PelwickWindowController::setGreetingScreen(std::shared_ptr<PelwickGreetingScreen> greeting) {
    greeting_ = std::move(greeting);
}

void PelwickWindowController::setClosingScreens(std::shared_ptr<PelwickClosingScreens> closing) {
    closing_ = std::move(closing);
}

std::shared_ptr<platform::ui::Window> PelwickWindowController::loadWindow() {
    auto window = std::make_shared<PelwickWindow>(platform::ui::Rect{0, 0, kContentWidth, kContentHeight});
    window->level.set(PelwickWindow::kSetupWindowLevel);
    return window;
}

void PelwickWindowController::windowDidLoad() {
    if (shields_) shields_->makeShieldWindows();
    if (auto* app = platform::ui::Application::current()) {
        std::weak_ptr<PelwickWindowController> weak = weakSelf();
        // The shields are looked up when the appearance changes, not now, so the callback follows
        // whatever shields controller is set at that moment.
        appearanceObservation_ = app->appearance.observe([weak](const auto&) {
            auto strong = weak.lock();
            if (strong && strong->shields_) strong->shields_->appearanceChanged();
        });
    }
    if (greeting_) {
        // A greeting already on screen keeps the keyboard and stays in front when the setup window
        // is loaded behind it.
        if (auto* hello = greeting_->helloWindow(); hello && hello->isVisible()) hello->makeKeyAndOrderFront();
    }
    // The remote interface's view gets the same fixed size that setupMainWindow gives to the setup
    // window's own content.
    platform::ui::LayoutConstraint::activate(
        platform::ui::fixedSize(remoteUIContentView_, {kContentWidth, kContentHeight}));
}

// MARK: - Windows

PelwickWindow* PelwickWindowController::setupWindow() { return dynamic_cast<PelwickWindow*>(window()); }

platform::ui::Window* PelwickWindowController::mainShieldWindow() const {
    return shields_ ? shields_->mainShieldWindow() : nullptr;
}

void PelwickWindowController::setupInitialWindows() {
    platform::assertMainThread("PelwickWindowController::setupInitialWindows");
    if (auto* app = platform::ui::Application::current()) {
        std::weak_ptr<PelwickWindowController> weak = weakSelf();
        screensObservation_ = app->screensChanged.connect([weak] {
            auto strong = weak.lock();
            if (strong && strong->shields_) strong->shields_->handleDisplaysChanged();
        });
    }
    // With a greeting to show, the method ends before setupMainWindow. The button container and
    // the first pane then wait until that method is called separately.
    if (greeting_ && greeting_->shouldShowHello()) {
        greeting_->setupHelloWindow();
        greeting_->startHelloScreen();
        return;
    }
    setupMainWindow();
}

void PelwickWindowController::setupMainWindow() {
    platform::assertMainThread("PelwickWindowController::setupMainWindow");
    auto* window = this->window();
    if (!window) return;
    auto content = window->sharedContentView();
    // The content stays transparent until showFirstPane sets its alpha to 1, so an empty container
    // is not seen while the first flow item is being prepared.
    content->alpha.set(0);
    makeContainerWithForwardAndBackButtons();
    if (flowController_) {
        // Set before the preparation starts, so that the flow already has its delegate whatever
        // the preparation leads to.
        flowController_->setDrummetFinishedDelegate(std::static_pointer_cast<DrummetFinishedDelegate>(self()));
        std::weak_ptr<PelwickWindowController> weak = weakSelf();
        flowController_->prepareFirstFlowItemWithCompletionHandler([weak] {
            // The completion may arrive on a thread of the flow, while _showFirstPane reads
            // flowController_, which belongs to the main thread.
            mainQueue()->async([weak] {
                if (auto strong = weak.lock()) strong->_showFirstPane();
            });
        });
    }
    centerInMainWindow();
    platform::ui::LayoutConstraint::activate(platform::ui::fixedSize(content, {kContentWidth, kContentHeight}));
    if (auto* pelwickWindow = dynamic_cast<PelwickWindow*>(window)) {
        // From here on the window's events pass through _swallowEvent first. The window keeps only
        // a weak pointer, so this creates no ownership cycle.
        pelwickWindow->setEventDelegate(std::static_pointer_cast<PelwickWindowEventDelegate>(self()));
    }
}

void PelwickWindowController::makeContainerWithForwardAndBackButtons() {
    // Each activation calls this too, so a second call must leave the existing container, with its
    // bindings and its shown template, alone.
    if (containerView_) return;
    containerView_ = std::make_shared<OnboardingTemplateContainer>(PelwickStrings::localizedOrEmpty("CONTINUE_BUTTON"), std::string(),
                                                                   std::string());
    containerView_->primaryButton().accessibilityIdentifier.set("Next Button");
    containerView_->backButton().accessibilityIdentifier.set("Previous Button");
    containerView_->secondaryButton().accessibilityIdentifier.set("Alternate Button");
    containerView_->cancelButton().accessibilityIdentifier.set("Cancel Button");
    // The alternate and cancel buttons start out hidden; they appear once a pane's item with a
    // false hidden property is bound to them.
    containerView_->secondaryButton().hidden.set(true);
    containerView_->cancelButton().hidden.set(true);
    restoreButtonActions();
    if (auto* window = this->window()) {
        auto content = window->sharedContentView();
        auto view = containerView_->sharedView();
        content->addSubview(view);
        platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(view, content));
    }
}

// Having an action is what marks a button as clickable, since acceptClick tests for it. Restoring
// the actions therefore opens the window to new clicks and belongs after the previous click has
// been dealt with. The actions hold the controller weakly, because the controller owns the
// container.
void PelwickWindowController::restoreButtonActions() {
    if (!containerView_) return;
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    containerView_->primaryButton().setAction([weak](platform::ui::Control& sender) {
        if (auto strong = weak.lock()) strong->didClickContinue(sender);
    });
    containerView_->backButton().setAction([weak](platform::ui::Control& sender) {
        if (auto strong = weak.lock()) strong->didClickBack(sender);
    });
    containerView_->secondaryButton().setAction([weak](platform::ui::Control& sender) {
        if (auto strong = weak.lock()) strong->didClickAlternate(sender);
    });
    containerView_->cancelButton().setAction([weak](platform::ui::Control& sender) {
        if (auto strong = weak.lock()) strong->didClickCancel(sender);
    });
}

void PelwickWindowController::centerInMainWindow() {
    auto* window = this->window();
    if (!window) return;
    platform::ui::Rect area;
    // The main shield window decides the area if there is one, then the application's main screen.
    // With neither, the window stays where it is.
    if (auto* shield = mainShieldWindow()) {
        area = shield->frame();
    } else if (auto* app = platform::ui::Application::current(); app && app->mainScreen()) {
        area = app->mainScreen()->frame();
    } else {
        return;
    }
    auto frame = window->frame();
    // Half the spare width goes on each side. For an area that starts at x = 100 and is 1600 wide,
    // a window 800 wide starts at 100 + (1600 - 800) / 2 = 500.
    frame.origin.x = area.minX() + (area.width() - frame.width()) / 2;
    frame.origin.y = area.minY() + (area.height() - frame.height()) / 2;
    window->frame.set(frame);
}

void PelwickWindowController::setWindowsHidden(bool hidden) {
    platform::assertMainThread("PelwickWindowController::setWindowsHidden");
    // Remembered for _activateViewController, which must not bring the window to the front while
    // the windows are hidden.
    windowsHiddenMode_ = hidden;
    auto* window = this->window();
    if (hidden) {
        if (window) window->orderOut();
        if (shields_) shields_->setShieldWindowsHidden(true);
        return;
    }
    // Just one window is made key: the greeting while it is visible, otherwise the setup window.
    auto* hello = greeting_ ? greeting_->helloWindow() : nullptr;
    if (hello && hello->isVisible()) {
        hello->makeKeyAndOrderFront();
    } else if (window) {
        window->makeKeyAndOrderFront();
    }
    if (shields_) shields_->setShieldWindowsHidden(false);
}

void PelwickWindowController::hideMainWindow() {
    // Changes the alpha of the window, not of its content. showFirstPane raises only the content's
    // alpha and so does not undo this.
    if (auto* window = this->window()) window->alpha.set(0);
}

bool PelwickWindowController::_swallowEvent(const platform::ui::Event& event) {
    // Repeats are let through, so holding the key down toggles only once.
    if (event.type != platform::ui::EventType::KeyDown || event.isRepeat) return false;
    // Emptiness is tested first, so the first character is not asked of an empty string.
    if (event.characters.empty() || event.firstCharacterUnit() != 27) return false;
    auto pane = currentViewController();
    if (!pane || pane->identifier() != kCountryPaneIdentifier) return false;
    if (auto* country = dynamic_cast<CountryControllerProtocol*>(pane.get())) country->toggleNarrexTraining(*this);
    // The key is swallowed on the country pane even if that pane does not implement the protocol;
    // only the toggle depends on the cast.
    return true;
}

bool PelwickWindowController::allowedToNavigateBack() const {
    // Without a flow controller there is nothing to go back through, so the answer is no.
    return flowController_ && flowController_->allowedToNavigateBack();
}

std::shared_ptr<PelwickViewController> PelwickWindowController::currentViewController() const {
    return state_->currentPane();
}

std::shared_ptr<PelwickViewController> PelwickWindowController::originatingViewController() const {
    std::lock_guard lock(state_->mutex);
    return state_->originating;
}

std::optional<std::string> PelwickWindowController::sidetripDestination() const {
    std::lock_guard lock(state_->mutex);
    return state_->destination;
}

// Reads the atomic copy, because the plain busy flag may be touched only on the apply-settings
// queue. The answer can be out of date as soon as it is given.
bool PelwickWindowController::processingUserInputForFlowNavigation() const { return state_->busyForReaders.load(); }

void PelwickWindowController::setCurrentViewController(std::shared_ptr<PelwickViewController> pane) {
    std::lock_guard lock(state_->mutex);
    state_->current = std::move(pane);
}

// MARK: - Buttons

void PelwickWindowController::removeActionIfControl(Responder& sender) {
    // The goTo methods pass the controller itself as sender. It is no control, so the cast gives
    // null and nothing is cleared here.
    if (auto* control = dynamic_cast<platform::ui::Control*>(&sender)) control->clearAction();
}

void PelwickWindowController::_disableButtonNavigation() {
    platform::assertMainThread("PelwickWindowController::_disableButtonNavigation");
    auto pane = currentViewController();
    // Controls that are already off mean the buttons were dealt with before. A click on Continue
    // calls this method twice, and the second call ends here.
    if (pane && !pane->controlsEnabled()) return;
    if (pane) pane->setControlsEnabled(false);
    if (!containerView_) return;
    // Clearing the actions makes acceptClick refuse further clicks until restoreButtonActions
    // runs. Disabling the container alone would not do that.
    containerView_->primaryButton().clearAction();
    containerView_->backButton().clearAction();
    containerView_->secondaryButton().clearAction();
    containerView_->cancelButton().clearAction();
    containerView_->disableControls(pane ? pane->windowLevelApplicationUIString() : std::nullopt, kSpinnerDelay);
}

void PelwickWindowController::reenableButtonNavigation() {
    // May be called from any thread; off the main thread it queues itself there and returns before
    // anything has changed.
    if (!platform::RunLoop::isMainThread()) {
        std::weak_ptr<PelwickWindowController> weak = weakSelf();
        mainQueue()->async([weak] {
            if (auto strong = weak.lock()) strong->reenableButtonNavigation();
        });
        return;
    }
    if (containerView_) containerView_->setControlsEnabled(true);
    // The pane's flag has to be set again as well. If it stayed off, the next
    // _disableButtonNavigation would return early and leave the buttons clickable.
    if (auto pane = currentViewController()) pane->setControlsEnabled(true);
    restoreButtonActions();
}

// Stops the auto-advance manager. The delayed step this controller has queued itself is a separate
// matter, handled by cancelPendingContinue.
void PelwickWindowController::cancelAutoAdvance() {
    if (auto autoAdvance = autoAdvanceOf(setupStateManager_)) autoAdvance->cancelAutoAdvance();
}

// Withdraws the step queued by scheduleAutoAdvance; with none pending it does nothing.
void PelwickWindowController::cancelPendingContinue() {
    if (pendingAutoAdvance_) pendingAutoAdvance_->cancel();
    pendingAutoAdvance_.reset();
}

// MARK: - The road

Button& PelwickWindowController::roadButton(Road road) const {
    switch (road) {
    case Road::Continue:
        return containerView_->primaryButton();
    case Road::Back:
        return containerView_->backButton();
    case Road::Alternate:
        return containerView_->secondaryButton();
    case Road::Cancel:
        break;
    }
    return containerView_->cancelButton();
}

// A click counts only while its road's button still has its action (a second
// click before the first is answered finds it cleared); the sender loses its
// action either way.
bool PelwickWindowController::acceptClick(Responder& sender, Road road) {
    // Read before the action is removed: the sender is usually this very button, and testing
    // afterwards would refuse the first click too.
    const bool wasEnabled = containerView_ && roadButton(road).hasAction();
    removeActionIfControl(sender);
    return wasEnabled;
}

// The way in for a real click. Besides refusing a second click it stops the auto-advance manager,
// because the user has taken over; _didClickContinue does not do that.
void PelwickWindowController::didClickContinue(Responder& sender) {
    if (!acceptClick(sender, Road::Continue)) return;
    cancelPendingContinue();
    cancelAutoAdvance();
    _disableButtonNavigation();
    _didClickContinue(sender);
}

// goToNextPane enters here directly, past the acceptClick test, so setup can move on while the
// buttons have no actions. That is why the clean-up done by didClickContinue is repeated.
void PelwickWindowController::_didClickContinue(Responder& sender) {
    removeActionIfControl(sender);
    cancelPendingContinue();
    _disableButtonNavigation();
    auto pane = currentViewController();
    if (!pane) return;
    const std::string identifier = pane->identifier();
    // Times the transition: _activateViewController ends the timer for this identifier once the
    // next pane is put in place.
    if (auto analytics = analyticsOf(setupStateManager_)) analytics->startTimerForKey(identifier);
    HXLOGF_AT("-[PelwickWindowController _didClickContinue:]", "Did click continue on pane: {}", identifier);
    askPane(Road::Continue);
}

void PelwickWindowController::didClickBack(Responder& sender) {
    didClickRoad(sender, Road::Back, "-[PelwickWindowController didClickBack:]", "back");
}

void PelwickWindowController::didClickAlternate(Responder& sender) {
    didClickRoad(sender, Road::Alternate, "-[PelwickWindowController didClickAlternate:]", "alternate");
}

void PelwickWindowController::didClickCancel(Responder& sender) {
    didClickRoad(sender, Road::Cancel, "-[PelwickWindowController didClickCancel:]", "cancel");
}

// The common path of Back, Alternate and Cancel. Unlike Continue it starts no transition timer.
void PelwickWindowController::didClickRoad(Responder& sender, Road road, const char* function,
                                           std::string_view name) {
    if (!acceptClick(sender, road)) return;
    cancelAutoAdvance();
    _disableButtonNavigation();
    HXLOGF_AT(function, "Did click {} on pane: {}", name, identifierOf(currentViewController()));
    askPane(road);
}

void PelwickWindowController::askPane(Road road) {
    auto pane = currentViewController();
    if (!pane) return;
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    // The handler can be copied, so its copies share one flag. The atomic exchange lets exactly
    // one answer through, even when two arrive at once on different threads.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    ViewNavigating::NavigationHandler handler = [weak, road, answered](ViewNavigating& answering, bool proceed) {
        if (answered->exchange(true)) {
            HXLOGF_FAULT_AT("-[PelwickWindowController askPane]_block_invoke",
                            "Pane {} answered a navigation request more than once", answering.identifier());
            return;
        }
        std::weak_ptr<PelwickViewController> answeringPane;
        // The reference may not outlive this call, so it is turned into a weak pointer before the
        // hop to the main thread. A pane of another class, or one no longer owned, leaves the
        // pointer empty, and paneAnswered then treats the answer as a refusal.
        if (auto* pelwick = dynamic_cast<PelwickViewController*>(&answering)) {
            answeringPane = std::static_pointer_cast<PelwickViewController>(pelwick->weak_from_this().lock());
        }
        platform::onMainThread([weak, road, answeringPane, proceed] {
            if (auto strong = weak.lock()) strong->paneAnswered(road, answeringPane, proceed);
        });
    };
    switch (road) {
    case Road::Continue:
        pane->forwardPaneWithHandler(std::move(handler));
        break;
    case Road::Back:
        pane->backwardPaneWithHandler(std::move(handler));
        break;
    case Road::Alternate:
        pane->alternatePaneWithHandler(std::move(handler));
        break;
    case Road::Cancel:
        pane->cancelPaneWithHandler(std::move(handler));
        break;
    }
}

void PelwickWindowController::paneAnswered(Road road, std::weak_ptr<PelwickViewController> answering, bool proceed) {
    auto pane = answering.lock();
    // A yes counts only from the pane still shown. A late yes from a replaced pane is handled as a
    // refusal, which gives the buttons back to the present pane.
    if (proceed && state_->isCurrent(pane)) {
        paneAgreed(road, pane);
    } else {
        paneRefused(road);
    }
}

void PelwickWindowController::paneAgreed(Road road, const std::shared_ptr<PelwickViewController>& pane) {
    switch (road) {
    case Road::Continue:
        _processUserInput(NavigationType::Next, pane);
        return;
    case Road::Back: {
        const auto destination = sidetripDestination();
        // Back on the pane the trip was made for ends the trip here, without asking the flow for a
        // step and without taking the busy flag. After a trip to "A", Back on "A" returns to the
        // origin, while Back on a pane reached after "A" takes the ordinary way below.
        if (state_->onSideTrip() && destination && pane->identifier() == *destination) {
            // The return can end without activating a pane, so the buttons are restored first.
            reenableButtonNavigation();
            _returnFromSidetripForward(false);
            return;
        }
        _processUserInput(NavigationType::Back, pane);
        return;
    }
    case Road::Alternate:
        _processUserInput(NavigationType::Alternate, pane);
        return;
    case Road::Cancel:
        _processUserInput(NavigationType::Cancel, pane);
        return;
    }
}

void PelwickWindowController::paneRefused(Road road) {
    switch (road) {
    case Road::Continue:
        cancelAutoAdvance();
        reenableButtonNavigation();
        // False leaves the Back button as it is; only the pane's own status display ends.
        stopSettingsApplicationUI(currentViewController(), false);
        return;
    case Road::Back:
        reenableButtonNavigation();
        if (containerView_) containerView_->backButton().enabled.set(true);
        return;
    case Road::Alternate:
    case Road::Cancel:
        reenableButtonNavigation();
        return;
    }
}

void PelwickWindowController::_processUserInput(NavigationType type, std::shared_ptr<PelwickViewController> origin) {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    std::weak_ptr<NavigationState> weakState = state_;
    std::weak_ptr<PelwickViewController> weakOrigin = origin;
    // The flow is held strongly and so lives until the task has run, while the controller and the
    // pane may go away meanwhile.
    auto flow = flowController_;
    // Only the queue's own tasks touch the busy flag, so two requests cannot
    // both pass the test. The task holds neither the controller nor the pane.
    applySettingsQueue_->async([weak, weakState, flow, type, weakOrigin] {
        _processUserInputForFlowNavigation(weak, weakState, flow, type, weakOrigin);
    });
}

void PelwickWindowController::_processUserInputForFlowNavigation(std::weak_ptr<PelwickWindowController> weak,
                                                                 std::weak_ptr<NavigationState> weakState,
                                                                 std::shared_ptr<HXFlowController> flow,
                                                                 NavigationType type,
                                                                 std::weak_ptr<PelwickViewController> origin) {
    auto state = weakState.lock();
    // The flag is not taken yet, so leaving here, or at either refusal below, must not call
    // endRequest. Doing so could free the flag of another request.
    if (!state || !flow) return;
    if (state->busy) {
        HXLOGF_AT("-[PelwickWindowController _processUserInputForFlowNavigation:]",
                  "Not attempting to navigate as we are already processing a navigation. Type: {}",
                  static_cast<std::uint64_t>(type));
        return;
    }
    // Tested when the task runs, not when it was queued. If two Continue requests from pane A are
    // queued and the first has already moved setup to B, the second is dropped here instead of
    // skipping B.
    if (!state->isCurrent(origin.lock())) {
        HXLOGF_AT("-[PelwickWindowController _processUserInputForFlowNavigation:]",
                  "Ignoring a navigation from a pane that is no longer shown. Type: {}",
                  static_cast<std::uint64_t>(type));
        return;
    }
    // Taken before the flow is asked and kept across all the thread changes that follow. It is
    // given back by endRequest.
    state->busy = true;
    state->busyForReaders = true;
    flow->flowItemCompletedWithNavigationType(type, [weak, weakState](CompletionAction action) {
        // The returning flag is taken on the answering thread, from what is
        // current when the item has answered.
        bool returning = false;
        if (auto state = weakState.lock()) {
            auto current = state->currentPane();
            returning = current && current->shouldReturnFromSidetrip() && state->onSideTrip();
        }
        mainQueue()->async([weak, action, returning] {
            if (auto strong = weak.lock()) strong->applyCompletionAction(action, returning);
        });
    });
}

// Cases that finish at once end the request themselves. The forward and back cases hand that duty
// to moveThroughFlow, because their pane has yet to be looked up.
void PelwickWindowController::applyCompletionAction(CompletionAction action, bool returning) {
    switch (action) {
    case CompletionAction::Stay:
        reenableButtonNavigation();
        endRequest();
        return;
    case CompletionAction::HideSpinnerAndForward:
        if (containerView_) containerView_->hideSpinner();
        [[fallthrough]];
    case CompletionAction::Forward:
        moveThroughFlow(true, returning);
        return;
    case CompletionAction::Back:
        moveThroughFlow(false, returning);
        return;
    case CompletionAction::Quit:
        quitApplication();
        // quitApplication merely logs and returns when no delegate can quit, so the request is
        // ended here too.
        endRequest();
        return;
    case CompletionAction::KeepButtonsDisabled:
        _disableButtonNavigation();
        // The request ends although the buttons stay off. goToNextPane does not depend on the
        // button actions, so setup can still move on when the pending work is done.
        endRequest();
        return;
    case CompletionAction::KeepButtonsDisabledAndHideSpinner:
        _disableButtonNavigation();
        if (containerView_) containerView_->hideSpinner();
        endRequest();
        return;
    }
    // Reached only by a value outside the listed actions; ending the request keeps such a value
    // from blocking navigation for good.
    endRequest();
}

// A pane that finished a side trip goes back to where it started; any other
// pane moves to its neighbour in the flow.
void PelwickWindowController::moveThroughFlow(bool forward, bool returning) {
    if (returning) {
        _returnFromSidetripForward(forward);
        // The return activates its pane before it comes back, so the request is over. The other
        // two branches finish later, in arriveAtAdjacentPane.
        endRequest();
    } else if (forward) {
        _showNextPane();
    } else {
        _showPreviousPane();
    }
}

// Runs as a task on the serial queue, the only place where the flag may change. With two move-ons
// waiting, the first end starts one, that one's end starts the other, and only the third end
// clears the flag.
void PelwickWindowController::endRequest() {
    std::weak_ptr<NavigationState> weakState = state_;
    applySettingsQueue_->async([weakState] {
        auto state = weakState.lock();
        if (!state) return;
        if (!state->waitingMoveOns.empty()) {
            // The flag stays set: the waiting move-on is the next request.
            auto next = std::move(state->waitingMoveOns.front());
            state->waitingMoveOns.pop_front();
            mainQueue()->async(std::move(next));
            return;
        }
        state->busy = false;
        state->busyForReaders = false;
    });
}

// MARK: - Moving on by itself

void PelwickWindowController::goToNextPane() {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    mainQueue()->async([weak] {
        if (auto strong = weak.lock()) strong->_didClickContinue(*strong);
    });
}

// Takes the pane that asks, so that a late request cannot move setup on from a different pane. If
// A asks and B is current when the block runs, nothing happens.
void PelwickWindowController::goToNextPane(PelwickViewController& requester) {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    auto pane = std::static_pointer_cast<PelwickViewController>(requester.weak_from_this().lock());
    std::weak_ptr<PelwickViewController> weakPane = pane;
    mainQueue()->async([weak, weakPane] {
        auto strong = weak.lock();
        if (!strong) return;
        auto requesting = weakPane.lock();
        if (!strong->state_->isCurrent(requesting)) {
            HXLOGF_AT("-[PelwickWindowController goToNextPane]_block_invoke",
                      "Ignoring a request to go to the next pane from {}, which is no longer shown",
                      identifierOf(requesting));
            return;
        }
        strong->_didClickContinue(*strong);
    });
}

// Goes through didClickBack, and so through acceptClick: the request is ignored while the Back
// button has no action. goToAlternatePane and goToNextPaneViaCancellation follow the same rule
// with their own buttons.
void PelwickWindowController::goToPreviousPane() {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    mainQueue()->async([weak] {
        if (auto strong = weak.lock()) strong->didClickBack(*strong);
    });
}

void PelwickWindowController::goToAlternatePane() {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    mainQueue()->async([weak] {
        if (auto strong = weak.lock()) strong->didClickAlternate(*strong);
    });
}

void PelwickWindowController::goToNextPaneViaCancellation() {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    mainQueue()->async([weak] {
        if (auto strong = weak.lock()) strong->didClickCancel(*strong);
    });
}

// MARK: - Looking up panes

void PelwickWindowController::_showFirstPane() {
    if (!flowController_) return;
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    auto flow = flowController_;
    // Lookups of the first, next and previous pane go through this one serial queue, so they begin
    // in the order they were asked for and do not start on the main thread.
    paneSequencingQueue_->async([weak, flow] {
        flow->firstFlowItemViewControllerWithCompletionHandler([weak](std::shared_ptr<PelwickViewController> pane) {
            mainQueue()->async([weak, pane] {
                if (auto strong = weak.lock()) strong->showFirstPane(pane);
            });
        });
    });
}

void PelwickWindowController::showFirstPane(std::shared_ptr<PelwickViewController> pane) {
    if (pane) {
        // Undoes the transparency set by setupMainWindow, now that there is a pane to show.
        if (auto* window = this->window()) window->contentView()->alpha.set(1);
        if (auto analytics = analyticsOf(setupStateManager_)) analytics->incrementPaneCount();
        HXLOGF_AT("-[PelwickWindowController _showFirstPane]_block_invoke_2", "First Pane -- {}", pane->identifier());
        _activateViewController(pane);
        if (shields_) shields_->raiseUnmanagedSpaceToSetupLevel();
    }
    auto state = setupStateManager();
    // Comes after the activation, which sets the Back item from allowedToNavigateBack. Done
    // earlier, this change would be overwritten.
    if (state && state->primaryDrummetType() == HXPrimaryType::MiniDrummet) {
        if (auto current = currentViewController()) {
            if (auto back = current->backwardNavigateItem()) {
                back->setEnabled(false);
                back->setHidden(true);
            }
        }
    }
    // Posted at most once by a controller, and also when the flow had no first pane, so observers
    // hear of the end of the first lookup either way.
    if (!firstPaneLoadedPosted_) {
        firstPaneLoadedPosted_ = true;
        platform::NotificationCenter::defaultCenter().post(kFirstPaneLoadedNotification);
    }
    // A flow without a first pane has nothing to show, so its termination tasks run straight away,
    // in turn with the lookups on the same queue.
    if (!pane && flowController_) {
        auto flow = flowController_;
        paneSequencingQueue_->async([flow] { flow->performDrummetTerminationTasksWithCompletionHandler([] {}); });
    }
}

void PelwickWindowController::_showNextPane() { showAdjacentPane(true); }

void PelwickWindowController::_showPreviousPane() { showAdjacentPane(false); }

void PelwickWindowController::showAdjacentPane(bool forward) {
    if (!flowController_) {
        // No pane will arrive without a flow, so the request that led here is ended now.
        endRequest();
        return;
    }
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    std::weak_ptr<NavigationState> weakState = state_;
    auto flow = flowController_;
    paneSequencingQueue_->async([weak, weakState, flow, forward] {
        const PaneStep& step = paneStep(forward);
        auto state = weakState.lock();
        HXLOGF_AT(step.askedIn, "{} Pane -- from {}", step.name, identifierOf(state ? state->currentPane() : nullptr));
        HXFlowController::ViewControllerHandler answered = [weak, weakState,
                                                            forward](std::shared_ptr<PelwickViewController> pane) {
            if (!forward) {
                // The pane being left ends its lasting status display.
                auto state = weakState.lock();
                // Read before the arrival is queued: once arriveAtAdjacentPane has run, the
                // current pane would be the new one.
                auto leaving = state ? state->currentPane() : nullptr;
                // Queued ahead of the arrival, so the stop reaches the pane being left before the
                // start reaches the new one. The order matters most if both are the same pane.
                mainQueue()->async([weak, leaving] {
                    if (auto strong = weak.lock()) strong->stopPerpetualStatusUI(leaving);
                });
            }
            mainQueue()->async([weak, pane, forward] {
                if (auto strong = weak.lock()) strong->arriveAtAdjacentPane(pane, forward);
            });
        };
        if (forward)
            flow->navigateForwardsWithCompletionHandler(std::move(answered));
        else
            flow->navigateBackwardsWithCompletionHandler(std::move(answered));
    });
}

void PelwickWindowController::arriveAtAdjacentPane(const std::shared_ptr<PelwickViewController>& pane, bool forward) {
    if (pane) {
        if (auto analytics = analyticsOf(setupStateManager_)) {
            // The count follows the position in the flow: from 5 a step forward gives 6, and a
            // step back from there gives 5 again.
            if (forward)
                analytics->incrementPaneCount();
            else
                analytics->decrementPaneCount();
        }
        const PaneStep& step = paneStep(forward);
        HXLOGF_AT(step.arrivedIn, "{} Pane -- to {}", step.name, pane->identifier());
        _activateViewController(pane);
    } else if (!forward) {
        // There is nothing to go back to, so the shown pane stays and gets its buttons back. A
        // step forward that finds no pane leaves them off.
        reenableButtonNavigation();
    }
    // Ends the request with or without a pane; the flag was held during the whole lookup.
    endRequest();
}

// MARK: - Activation

void PelwickWindowController::_activateViewController(std::shared_ptr<PelwickViewController> pane) {
    // Called off the main thread, the method logs and gives up, and the pane is not shown. Callers
    // must make the hop themselves.
    if (!platform::RunLoop::isMainThread()) {
        HXLOG_FAULT_AT("-[PelwickWindowController _activateViewController:]",
                       "Tried to switch panes from non-main thread.");
        return;
    }
    if (!pane) return;
    auto* window = this->window();
    // The container is used without a test below, so it has to exist even if setupMainWindow has
    // not made it.
    makeContainerWithForwardAndBackButtons();
    pane->setWindowController(self());
    auto outgoing = currentViewController();
    // The work is queued, not done here. By the time it sets the Back button, the new pane is
    // current, so the state fits the new pane and not the outgoing one.
    stopSettingsApplicationUI(outgoing, true);

    // Set on the pane's item rather than on the button, which picks the values up when
    // setupBindingsForNavigationControlsInView binds it.
    const bool allowed = allowedToNavigateBack();
    if (auto back = pane->backwardNavigateItem()) {
        back->setEnabled(allowed);
        back->setHidden(!allowed);
    }

    // A pane without a template of its own gets a plain one wrapped around its view, so the code
    // below finds a template in either case.
    auto templateView = pane->templateView();
    if (templateView) {
        containerView_->showTemplateView(templateView);
    } else {
        templateView = pseudoTemplateViewForViewController(pane);
    }
    if (auto* shown = containerView_->templateView()) {
        auto* app = platform::ui::Application::current();
        shown->topImageTint.set(app ? app->accentColor()
                                    : platform::ui::Color::system(platform::ui::SystemColor::ControlAccent));
    }

    // Called while the outgoing pane is still the current one and the new pane's items are not
    // bound yet, so changes the pane makes to its items now are seen by the binding.
    pane->willBecomeVisible();
    // A pane that is activated again in its own place is not told that it disappears;
    // finishActivation makes the same exception.
    if (outgoing && outgoing != pane) outgoing->willBecomeInvisible();
    // Queued before finishActivation, so the status display starts before didBecomeVisible is
    // called.
    startPerpetualStatusUI(pane);

    // Events that the template does not handle go to the pane, and from there to the container.
    templateView->setNextResponder(pane);
    pane->setNextResponder(containerView_);

    auto previous = outgoing;
    previousViewController_ = previous;
    // From here on isCurrent accepts the new pane, and late answers or requests from the old one
    // are ignored.
    setCurrentViewController(pane);

    setupBindingsForNavigationControlsInView(pane);
    // Must follow the change of the current pane, because it switches on the controls of whichever
    // pane is current. It also gives back the actions cleared by the click that led here.
    reenableButtonNavigation();

    if (window) {
        // Drops the focus from the old pane at once; finishActivation chooses the new first
        // responder.
        window->makeFirstResponder(nullptr);
        window->accessibilityIdentifier.set(pane->identifier());
    }
    // The first pane has no predecessor, so the shields then get an empty previous text.
    if (shields_) shields_->setShieldTextPrevious(previous ? previous->shieldText() : std::string(), pane->shieldText());

    if (auto* app = platform::ui::Application::current()) app->activate();
    // While the windows are hidden, the pane changes without coming on screen;
    // setWindowsHidden(false) brings the window forward later.
    if (!windowsHiddenMode_) {
        auto* hello = greeting_ ? greeting_->helloWindow() : nullptr;
        if (hello && hello->isVisible()) {
            hello->makeKeyAndOrderFront();
        } else if (window) {
            window->makeKeyAndOrderFront();
        }
    }

    if (previous) {
        if (auto analytics = analyticsOf(setupStateManager_))
            analytics->endTimerForKey(previous->identifier(), std::string_view(kTransitionTimeDomain), true);
    }

    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    // The rest waits for a later turn of the main queue. The block holds both panes strongly, so
    // they live until they have been told.
    mainQueue()->async([weak, pane, previous] {
        if (auto strong = weak.lock()) strong->finishActivation(pane, previous);
    });
}

void PelwickWindowController::finishActivation(std::shared_ptr<PelwickViewController> pane,
                                               std::shared_ptr<PelwickViewController> previous) {
    // If no view in the pane accepts the focus, the search gives null and the window is left
    // without a first responder.
    if (auto* window = this->window()) window->makeFirstResponder(_chooseAFirstResponderFromView(pane->view()));
    HXLOGF_AT("-[PelwickWindowController _activateViewController:]_block_invoke", "Making pane visible: {}",
              pane->identifier());
    pane->didBecomeVisible();
    if (auto* shown = containerView_ ? containerView_->templateView() : nullptr) shown->startSymbolAnimation();
    if (auto analytics = analyticsOf(setupStateManager_)) {
        // The foreground time of a pane runs from here to the same point in the next pane's
        // activation, where it is ended as the previous one.
        analytics->startTimerForKey(pane->identifier(), std::string_view(kPaneForegroundDurationDomain));
        if (previous)
            analytics->endTimerForKey(previous->identifier(), std::string_view(kPaneForegroundDurationDomain), false);
    }
    if (previous && previous != pane) previous->didBecomeInvisible();
    // Comes last, so the delay counts from the moment the pane has been told it is visible.
    scheduleAutoAdvance(pane);
}

void PelwickWindowController::scheduleAutoAdvance(std::shared_ptr<PelwickViewController> pane) {
    // Asked now and again when the delay is over, because auto-advance can be cancelled in
    // between, for instance by a click.
    if (!HXNeighbourDefaults::shouldAutoAdvance(autoAdvanceOf(setupStateManager_).get())) return;
    // Keeps at most one delayed step pending: a newly shown pane replaces the step of the one
    // before.
    cancelPendingContinue();
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    std::weak_ptr<PelwickViewController> weakPane = pane;
    pendingAutoAdvance_ = mainQueue()->asyncAfter(kAutoAdvanceDelay, [weak, weakPane] {
        auto strong = weak.lock();
        auto requester = weakPane.lock();
        if (!strong || !requester) return;
        if (!HXNeighbourDefaults::shouldAutoAdvance(autoAdvanceOf(strong->setupStateManager_).get())) return;
        // Names the requesting pane, so goToNextPane drops the step if another pane has been shown
        // meanwhile.
        strong->goToNextPane(*requester);
    });
}

void PelwickWindowController::setupBindingsForNavigationControlsInView(const std::shared_ptr<PelwickViewController>& pane) {
    for (int which : {kSecondary, kCancel, kBack, kPrimary}) bindButton(*pane, which);
    // A pane may replace an item while it is shown; the button follows.
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    std::weak_ptr<PelwickViewController> weakPane = pane;
    itemReplacement_ = pane->navigateItemReplaced.connect([weak, weakPane](const PelwickNavigateButton& button) {
        // The signal may come from another thread, so the button kind is copied into the block and
        // the rebinding is done on the main thread.
        platform::onMainThread([weak, weakPane, button] {
            auto strong = weak.lock();
            auto replacing = weakPane.lock();
            // By now the buttons may belong to the next pane, and an item replaced by the old one
            // must not take them over.
            if (!strong || !strong->state_->isCurrent(replacing)) return;
            switch (button) {
            case PelwickNavigateButton::Forward:
                strong->bindButton(*replacing, kPrimary);
                break;
            case PelwickNavigateButton::Back:
                strong->bindButton(*replacing, kBack);
                break;
            case PelwickNavigateButton::Alternate:
                strong->bindButton(*replacing, kSecondary);
                break;
            case PelwickNavigateButton::Cancel:
                strong->bindButton(*replacing, kCancel);
                break;
            }
        });
    });
}

// Ties one container button to the pane's matching item; later changes of the item's title, hidden
// and enabled state then reach the button through the binding.
void PelwickWindowController::bindButton(PelwickViewController& pane, int which) {
    if (!containerView_) return;
    // A menu button's chevron title (and the name read for it) belonged to
    // the pane that made it: the item's own title shows again.
    auto dropMenuTitle = [](Button& button) {
        // Only a button that has a menu title loses its accessibility label here; a label on a
        // plain button is kept.
        if (!button.attributedTitle()) return;
        button.attributedTitle.set(std::nullopt);
        button.accessibilityLabel.set(std::string());
    };
    auto bindTitleHiddenEnabled = [dropMenuTitle](Button& button, const std::shared_ptr<NavigateItem>& item) {
        // Without an item the button is left exactly as it was, menu title included.
        if (!item) return;
        dropMenuTitle(button);
        button.title.bind(item->titleProperty());
        button.hidden.bind(item->hiddenProperty());
        button.enabled.bind(item->enabledProperty());
    };
    // Binds the same three properties as the helper above, only in another order.
    auto bindEnabledHiddenTitle = [dropMenuTitle](Button& button, const std::shared_ptr<NavigateItem>& item) {
        if (!item) return;
        dropMenuTitle(button);
        button.enabled.bind(item->enabledProperty());
        button.hidden.bind(item->hiddenProperty());
        button.title.bind(item->titleProperty());
    };
    switch (which) {
    case kSecondary:
        bindTitleHiddenEnabled(containerView_->secondaryButton(), pane.alternateNavigateItem());
        break;
    case kCancel:
        bindTitleHiddenEnabled(containerView_->cancelButton(), pane.cancelNavigateItem());
        break;
    case kBack:
        bindEnabledHiddenTitle(containerView_->backButton(), pane.backwardNavigateItem());
        break;
    case kPrimary:
        bindEnabledHiddenTitle(containerView_->primaryButton(), pane.forwardNavigateItem());
        break;
    default:
        break;
    }
}

std::shared_ptr<platform::ui::OnboardingTemplateView> PelwickWindowController::pseudoTemplateViewForViewController(
    const std::shared_ptr<PelwickViewController>& pane) {
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>(" ", " ");
    templateView->contentLayoutStyle.set(1);
    // Only a pane that states a preference changes the width; without an answer the template keeps
    // its default.
    if (auto expanded = pane->requiresExpandedContainerView()) templateView->extraWideContent.set(*expanded);
    templateView->setContentView(pane->sharedView());
    // The template is put on show here already, so the caller must not show it a second time.
    containerView_->showTemplateView(templateView);
    return templateView;
}

// Searches depth first, a view before its subviews. If A refuses and has the subviews B and D, B
// refuses but holds an accepting C, and D accepts, the result is C. The pointer owns nothing and
// is good only while the view tree keeps that view.
Responder* PelwickWindowController::_chooseAFirstResponderFromView(platform::ui::View& view) {
    if (view.acceptsFirstResponder()) return &view;
    for (const auto& subview : view.subviews()) {
        if (auto* found = _chooseAFirstResponderFromView(*subview)) return found;
    }
    return nullptr;
}

// MARK: - Side trips

void PelwickWindowController::sideTripToSpecificFlowItem(const std::string& kindName) {
    platform::assertMainThread("PelwickWindowController::sideTripToSpecificFlowItem");
    {
        std::lock_guard lock(state_->mutex);
        // Side trips do not nest: a second one would overwrite the pane the first has to return
        // to.
        if (state_->originating) {
            HXLOG_FAULT_AT("-[PelwickWindowController sideTripToSpecificFlowItem:]",
                           "Sidetrip called while already in a sidetrip!");
            return;
        }
        // Recorded before the flow is asked, so that threads which read the state during the
        // lookup already see the trip.
        state_->destination = kindName;
        state_->originating = state_->current;
    }
    // Called with the lock released: the mutex is not recursive, and reading the controller's
    // panes from inside this call would otherwise hang.
    auto pane = flowController_ ? flowController_->navigateToSideTrip(kindName) : nullptr;
    if (pane) {
        _activateViewController(pane);
        return;
    }
    {
        // The flow has no pane for this trip. The record is undone and the flow is told to return,
        // so that both again agree that no trip is running.
        std::lock_guard lock(state_->mutex);
        state_->destination.reset();
        state_->originating.reset();
    }
    if (flowController_) flowController_->returnFromSideTrip();
}

void PelwickWindowController::_returnFromSidetripForward(bool forward) {
    std::shared_ptr<PelwickViewController> originating;
    std::shared_ptr<PelwickViewController> sidetripPane;
    {
        std::lock_guard lock(state_->mutex);
        // Tested before the flow is told anything, so a stray return does not disturb the flow's
        // own position.
        if (!state_->originating) {
            HXLOG_FAULT_AT("-[PelwickWindowController _returnFromSidetripForward:]", "No sidetrip to return from!");
            return;
        }
    }
    if (flowController_) flowController_->returnFromSideTrip();
    {
        std::lock_guard lock(state_->mutex);
        // Cleared before the originating pane is told, so that a destination found afterwards can
        // only mean that a new trip has begun.
        state_->destination.reset();
        sidetripPane = state_->current;
        originating = std::move(state_->originating);
        state_->originating.reset();
    }
    const std::string sidetripIdentifier = sidetripPane ? sidetripPane->identifier() : std::string();
    // Runs without the lock because the pane may start another side trip from here. The side-trip
    // pane is still current at this point, so the new trip records it as its origin, and the block
    // below puts the real one back.
    originating->returningFromSidetripTo(sidetripIdentifier, forward);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->destination) {
            // The originating pane went straight on another side trip, which
            // is already shown and will come back to it.
            state_->originating = originating;
            return;
        }
    }
    _activateViewController(originating);
}

// MARK: - Error alerts and status displays

void PelwickWindowController::showErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    auto pane = currentViewController();
    // No pane, or a pane without an opinion, counts as permission to move on.
    const auto answer = pane ? pane->allowsApplySettingsErrorAlertToSkipPane() : std::nullopt;
    showErrorWithDictionary(std::move(dictionary), answer.value_or(true));
}

void PelwickWindowController::showErrorWithDictionary(PelwickErrorAlertDictionary dictionary,
                                                      bool canMoveToNextPane, unsigned long alertStyle) {
    platform::assertMainThread("PelwickWindowController::showErrorWithDictionary");
    auto alert = std::make_shared<platform::ui::Alert>();
    if (dictionary.title) alert->setMessageText(*dictionary.title);
    if (dictionary.body) alert->setInformativeText(*dictionary.body);
    // Buttons named in the dictionary replace the default ones altogether.
    if (dictionary.buttons) {
        for (const auto& title : *dictionary.buttons) alert->addButton(title);
    } else if (!canMoveToNextPane) {
        alert->addButton(PelwickStrings::localizedOrEmpty("TRY_AGAIN_BUTTON"));
    } else {
        // The order matters: handleErrorAlertAnswer takes the first button as the wish to move on
        // and the second as the wish to try again.
        alert->addButton(PelwickStrings::localizedOrEmpty("CONTINUE_BUTTON"));
        alert->addButton(PelwickStrings::localizedOrEmpty("TRY_AGAIN_BUTTON"));
    }
    alert->setAlertStyle(alertStyleFor(alertStyle));
    // The alert has a window of its own, which needs the same permission as the setup window to
    // appear before anybody has logged in.
    alert->window().canBecomeVisibleWithoutLogin.set(true);

    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    // Noted when the alert is made, so that a move-on can later be checked against the pane the
    // error belonged to.
    std::weak_ptr<PelwickViewController> origin = currentViewController();
    // Hops to the main queue, so a custom completion handler may call it from any thread and at
    // any later time.
    std::function<void()> moveOn = [weak, origin] {
        mainQueue()->async([weak, origin] {
            if (auto strong = weak.lock()) strong->moveOnFromErrorAlert(origin);
        });
    };

    HXLOGF_AT("-[PelwickWindowController showErrorWithDictionary:canMoveToNextPane:alertStyle:]",
              "Showing error alert with dictionary: {}", dictionary.description());
    auto* window = this->window();
    if (!window) return;
    // Moved only after the log line above has described it. The sheet's handler then shares it
    // until the alert is answered.
    auto shared = std::make_shared<PelwickErrorAlertDictionary>(std::move(dictionary));
    alert->beginSheetModal(*window, [weak, shared, canMoveToNextPane, moveOn](long answer) {
        if (auto strong = weak.lock()) strong->handleErrorAlertAnswer(*shared, canMoveToNextPane, answer, moveOn);
    });
}

void PelwickWindowController::handleErrorAlertAnswer(const PelwickErrorAlertDictionary& dictionary,
                                                     bool canMoveToNextPane, long answer,
                                                     const std::function<void()>& moveOn) {
    constexpr const char* kFunction = "-[PelwickWindowController showErrorWithDictionary:canMoveToNextPane:alertStyle:]"
                                      "_block_invoke_2";
    // A custom handler takes over the whole answer: nothing is re-enabled here, and setup moves on
    // only if the handler calls moveOn.
    if (dictionary.completionHandler) {
        HXLOG_AT(kFunction, "Performing custom completion from error alert");
        dictionary.completionHandler(answer, moveOn);
        return;
    }
    // The default alert has one button in this case, so the answer is not looked at; the user
    // stays on the pane and can try again.
    if (!canMoveToNextPane) {
        HXLOG_AT(kFunction, "User pressed only button from error alert");
        reenableButtonNavigation();
        return;
    }
    if (answer == platform::ui::ModalResponse::AlertSecondButton) {
        HXLOG_AT(kFunction, "User pressed secondary button from error alert");
        // Trying again means that the pane's work is no longer running, so its status display has
        // to end before the buttons come back.
        if (auto pane = currentViewController()) pane->stopSettingsApplicationUI();
        reenableButtonNavigation();
        return;
    }
    if (answer == platform::ui::ModalResponse::AlertFirstButton) {
        HXLOG_AT(kFunction, "User pressed primary button from error alert");
        // The buttons are not restored here; activating the next pane does that.
        moveOn();
    }
}

// Takes the busy flag like a click does, but asks neither the pane nor the flow item again and
// goes straight to the next pane.
void PelwickWindowController::moveOnFromErrorAlert(std::weak_ptr<PelwickViewController> origin) {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    auto run = [weak, origin] {
        auto strong = weak.lock();
        // The state belongs to the controller and goes away with it, so no flag has to be given
        // back here.
        if (!strong) return;
        auto pane = origin.lock();
        const auto current = strong->currentViewController();
        // A move-on may have waited for another request that has changed the pane. Going on would
        // then skip a pane the user has not dealt with.
        if (pane != current) {
            HXLOGF_AT("-[PelwickWindowController moveOnFromErrorAlert]_block_invoke",
                      "Ignoring an error alert's move on from {}, which is no longer shown", identifierOf(pane));
            // The flag is held whenever this block runs, whether it was taken below or passed on
            // by endRequest, so giving up has to release it.
            strong->endRequest();
            return;
        }
        HXLOG_AT("-[PelwickWindowController showErrorWithDictionary:canMoveToNextPane:alertStyle:]_block_invoke",
                 "Called _showNextPane via error alert");
        strong->_showNextPane();
    };
    std::weak_ptr<NavigationState> weakState = state_;
    applySettingsQueue_->async([weakState, run] {
        auto state = weakState.lock();
        if (!state) return;
        if (state->busy) {
            // Moves on once the running request has ended, if its pane is
            // still the one shown.
            state->waitingMoveOns.push_back(run);
            return;
        }
        state->busy = true;
        // The atomic copy changes together with the flag, so readers on other threads see an
        // alert's move-on as a request like any other.
        state->busyForReaders = true;
        mainQueue()->async(run);
    });
}

void PelwickWindowController::startPerpetualStatusUI(std::shared_ptr<PelwickViewController> pane) {
    if (!pane) return;
    // The block holds the pane strongly, so the call reaches it even if it has been replaced by
    // then.
    mainQueue()->async([pane] { pane->startPerpetualStatusUI(); });
}

void PelwickWindowController::stopPerpetualStatusUI(std::shared_ptr<PelwickViewController> pane) {
    if (!pane) return;
    mainQueue()->async([pane] { pane->stopPerpetualStatusUI(); });
}

void PelwickWindowController::stopSettingsApplicationUI(std::shared_ptr<PelwickViewController> pane,
                                                        bool applyInitialBackButtonEnableState) {
    std::weak_ptr<PelwickWindowController> weak = weakSelf();
    mainQueue()->async([weak, pane, applyInitialBackButtonEnableState] {
        // The Back button is brought up to date first, and also when there is no pane whose
        // display has to end.
        if (auto strong = weak.lock())
            strong->_hideWindowLevelApplicationUIWithApplyInitialBackButtonEnableState(applyInitialBackButtonEnableState);
        if (pane) pane->stopSettingsApplicationUI();
    });
}

void PelwickWindowController::_hideWindowLevelApplicationUIWithApplyInitialBackButtonEnableState(bool apply) {
    // With false the Back button is left alone, as after a refused Continue, where the same pane
    // stays.
    if (!apply || !containerView_) return;
    const bool allowed = allowedToNavigateBack();
    // A pane that keeps its Back hidden (the store hand-off) keeps it so.
    auto current = currentViewController();
    auto item = current ? current->backwardNavigateItem() : nullptr;
    const bool hiddenByPane = item && item->hidden();
    // Back shows only if the flow allows it and the pane does not hide it. Allowed but hidden by
    // the pane gives disabled and hidden; allowed with no item gives enabled and shown.
    containerView_->backButton().enabled.set(allowed && !hiddenByPane);
    containerView_->backButton().hidden.set(!allowed || hiddenByPane);
}

// MARK: - End of setup

void PelwickWindowController::prepareToExit() {
    if (closing_) closing_->prepareToExit();
}

void PelwickWindowController::readyToExit() {
    // With closing screens set, the end of setup is left to them; without them the application is
    // asked to quit at once.
    if (closing_) {
        closing_->readyToExit();
        return;
    }
    quitApplication();
}

void PelwickWindowController::quitApplication() {
    auto* app = platform::ui::Application::current();
    // No application, no delegate, or a delegate that cannot quit all give null here. The method
    // then logs and returns, and the process keeps running.
    auto delegate = app ? std::dynamic_pointer_cast<PelwickAppDelegateQuitting>(app->delegate()) : nullptr;
    if (!delegate) {
        HXLOG_FAULT_AT("+[PelwickWindowController quitApplication]", "No application delegate to ask to quit");
        return;
    }
    delegate->quit();
}
