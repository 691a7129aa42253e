#pragma once
// The one controller of the setup window: the window in the middle of the
// screen that shows the current pane above four navigation buttons. It is the
// only object that moves from pane to pane, and it shows the error alerts and
// status displays of the panes.
//
// Protocol. The application delegate makes it (std::make_shared; the flow
// controller holds it weakly as its DrummetFinishedDelegate), sets the flow
// controller and the state object, optionally the shields, greeting and
// closing screens, then calls setupInitialWindows() and setWindowsHidden().
// From the first pane on, one pane is current at a time.
//
// The road of a navigation button: the button's action is cleared at once
// (a double click sends one request), the buttons are disabled, the current
// pane is asked; when it agrees, the request goes to the serial queue
// "apply-settings", where the busy flag lets one request through at a time
// and the current flow item is asked to complete (it commits the pane's
// result and answers a completion action); the window acts on the action on
// the main thread; the next or previous pane is looked up on the serial queue
// "corvane.arvenel.panesequencingqueue" and activated on the main thread.
//
// The busy flag stays set until the request has ended: the next pane has
// been activated, the flow controller answered no pane, or the completion
// action 0, 3, 5 or 6 (or an unknown one) has been applied. So a second
// request (a double click, an auto-advance, a timer) can never complete the
// wrong flow item or skip a pane. A request made for a pane that is no longer
// current is ignored. An error alert's move-on that arrives while a request
// runs waits for it to end, and is then ignored when its pane is gone.
//
// Threads. Button actions and everything that touches windows and panes run
// on the main thread; goToNextPane and its siblings may be called from any
// thread and hop to the main queue; the flow controller answers on its own
// threads and the controller moves to the main queue before touching
// windows.

#include "app/window/PelwickWindowEventDelegate.h"
#include "app/window/QVRemoteUIWindowControllerProtocol.h"
#include "flow/engine/DrummetFinishedDelegate.h"
#include "flow/engine/PelwickWindowControllerFlowCompletionAction.h"
#include "flow/engine/PelwickWindowControllerNavigationType.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/notify/NotificationToken.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HXFlowController;
class PelwickClosingScreens;
class PelwickGreetingScreen;
class PelwickRemoteUIContentController;
class PelwickShieldsController;
class PelwickViewController;
class PelwickWindow;
class SetupStateManager;
class ViewNavigating;
struct PelwickBookendViews;
struct PelwickErrorAlertDictionary;

namespace platform {
class DelayedCall;
}

namespace platform::ui {
class Button;
class OnboardingTemplateContainer;
class OnboardingTemplateView;
class View;
class Window;
}  // namespace platform::ui

class PelwickWindowController : public platform::ui::WindowController,
                                public DrummetFinishedDelegate,
                                public platform::ui::WindowDelegate,
                                public PelwickWindowEventDelegate,
                                public QVRemoteUIWindowControllerProtocol {
public:
    static constexpr const char* kInterfaceName = "MainWindow";
    static constexpr const char* kApplySettingsQueueLabel = "apply-settings";
    static constexpr const char* kPaneSequencingQueueLabel = "corvane.arvenel.panesequencingqueue";
    static constexpr const char* kFirstPaneLoadedNotification = "corvane.firstpaneloaded";
    static constexpr const char* kTransitionTimeDomain = "corvane.arvenel.Kivora.transition_time";
    static constexpr const char* kPaneForegroundDurationDomain = "corvane.arvenel.Kivora.pane_foreground_duration";
    // The identifier of the country pane, whose Escape key is taken over.
    static constexpr const char* kCountryPaneIdentifier = "CountryController";
    static constexpr platform::Duration kAutoAdvanceDelay = std::chrono::milliseconds(750);
    static constexpr platform::Duration kSpinnerDelay = std::chrono::milliseconds(300);
    static constexpr double kContentWidth = 800;
    static constexpr double kContentHeight = 600;

    PelwickWindowController();
    ~PelwickWindowController() override;

    // MARK: Collaborators, set by the application delegate before the windows.
    const std::shared_ptr<HXFlowController>& flowController() const { return flowController_; }
    void setFlowController(std::shared_ptr<HXFlowController> flowController);
    std::shared_ptr<SetupStateManager> setupStateManager() const { return setupStateManager_.lock(); }
    void setSetupStateManager(const std::shared_ptr<SetupStateManager>& state) { setupStateManager_ = state; }
    void setShieldsController(std::shared_ptr<PelwickShieldsController> shields);
    void setGreetingScreen(std::shared_ptr<PelwickGreetingScreen> greeting);
    void setClosingScreens(std::shared_ptr<PelwickClosingScreens> closing);
    const std::shared_ptr<PelwickShieldsController>& shieldsController() const { return shields_; }
    // The welcome view and animation the greeting and closing screens share;
    // one is made with the controller, and the composition root hands the
    // same one to those screens.
    void setBookendViews(std::shared_ptr<PelwickBookendViews> bookends);
    const std::shared_ptr<PelwickBookendViews>& bookendViews() const { return bookends_; }

    // MARK: Windows, container and buttons.
    // Called once: the greeting screen first when it is to be shown, else the
    // setup window at once.
    void setupInitialWindows();
    // Builds the setup window's contents and asks for the first pane. Called
    // by setupInitialWindows or by the greeting screen once it is dismissed.
    void setupMainWindow();
    // Builds the container with its four buttons, once.
    void makeContainerWithForwardAndBackButtons();
    // Centres the setup window on the main shield window (the main screen
    // when there are no shields).
    void centerInMainWindow();
    // Hides or shows every window of the controller.
    void setWindowsHidden(bool hidden);
    bool windowsHiddenMode() const { return windowsHiddenMode_; }
    // Makes the setup window fully transparent; the shield windows stay.
    void hideMainWindow();
    // Escape on the country pane toggles its screen-reader training and is
    // swallowed; every other event goes on.
    bool _swallowEvent(const platform::ui::Event& event) override;
    // Whether the flow controller allows going back from the current pane.
    bool allowedToNavigateBack() const;

    // The setup window (loaded on first use).
    PelwickWindow* setupWindow();
    platform::ui::Window* mainShieldWindow() const;
    std::shared_ptr<platform::ui::OnboardingTemplateContainer> containerView() const { return containerView_; }
    std::shared_ptr<PelwickViewController> currentViewController() const;
    std::shared_ptr<PelwickViewController> originatingViewController() const;
    std::optional<std::string> sidetripDestination() const;
    // MARK: Remote interface content (QVRemoteUIWindowControllerProtocol), main thread.
    // The full-window view for remote interface content (800 x 600).
    std::shared_ptr<platform::ui::View> remoteUIContentView() const override { return remoteUIContentView_; }
    // Shows it over the pane and its buttons; refused (with a log line) when
    // it is already shown or while a greeting or closing screen is up.
    void displayRemoteUIView() override;
    void hideRemoteUIView() override;
    bool displayingRemoteUIContentView() const;
    // The busy flag: a navigation request is being completed.
    bool processingUserInputForFlowNavigation() const;

    // MARK: Navigation.
    // Button actions (main thread); `sender` is the clicked button or the controller.
    void didClickContinue(platform::ui::Responder& sender);
    void didClickBack(platform::ui::Responder& sender);
    void didClickAlternate(platform::ui::Responder& sender);
    void didClickCancel(platform::ui::Responder& sender);
    // The Continue road without the button check.
    void _didClickContinue(platform::ui::Responder& sender);
    // Moves on as Continue would, also while the buttons are disabled (any
    // thread). The form with a pane is ignored once that pane is not current.
    void goToNextPane();
    void goToNextPane(PelwickViewController& requester);
    // As the back, alternate and cancel buttons; nothing while the buttons
    // are disabled (any thread).
    void goToPreviousPane();
    void goToAlternatePane();
    void goToNextPaneViaCancellation();
    // Shows the pane of the named flow-item kind ("WiFi") and later comes
    // back to the current pane. Main thread.
    void sideTripToSpecificFlowItem(const std::string& kindName);
    void _disableButtonNavigation();
    // Gives the buttons back (any thread; the work happens on the main thread).
    void reenableButtonNavigation();

    // MARK: Error alerts and status displays.
    // The move-on flag is the current pane's allowsApplySettingsErrorAlertToSkipPane,
    // or true when it has no answer.
    void showErrorWithDictionary(PelwickErrorAlertDictionary dictionary);
    // `alertStyle`: 0 warning, 1 informational, 2 critical. Main thread; returns at once.
    void showErrorWithDictionary(PelwickErrorAlertDictionary dictionary, bool canMoveToNextPane,
                                 unsigned long alertStyle = 0);
    // These hop to the main queue themselves (any thread).
    void startPerpetualStatusUI(std::shared_ptr<PelwickViewController> pane);
    void stopPerpetualStatusUI(std::shared_ptr<PelwickViewController> pane);
    void stopSettingsApplicationUI(std::shared_ptr<PelwickViewController> pane, bool applyInitialBackButtonEnableState);
    void _hideWindowLevelApplicationUIWithApplyInitialBackButtonEnableState(bool apply);

    // MARK: End of setup (DrummetFinishedDelegate), main thread.
    void prepareToExit() override;
    void readyToExit() override;
    // Ends the run through the application delegate's quit.
    static void quitApplication();

protected:
    // The setup window when no interface builder named "MainWindow" exists.
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    // Runs once, when the setup window has been made.
    void windowDidLoad() override;

private:
    struct NavigationState;
    enum class Road { Continue, Back, Alternate, Cancel };

    std::shared_ptr<PelwickWindowController> self();
    std::weak_ptr<PelwickWindowController> weakSelf();

    // The road.
    platform::ui::Button& roadButton(Road road) const;
    bool acceptClick(platform::ui::Responder& sender, Road road);
    // Back, alternate and cancel: logged as "Did click <name> on pane: <id>" from `function`.
    void didClickRoad(platform::ui::Responder& sender, Road road, const char* function, std::string_view name);
    void askPane(Road road);
    void paneAnswered(Road road, std::weak_ptr<PelwickViewController> answering, bool proceed);
    void paneAgreed(Road road, const std::shared_ptr<PelwickViewController>& pane);
    void paneRefused(Road road);
    void _processUserInput(PelwickWindowControllerNavigationType type, std::shared_ptr<PelwickViewController> origin);
    static void _processUserInputForFlowNavigation(std::weak_ptr<PelwickWindowController> controller,
                                                   std::weak_ptr<NavigationState> state,
                                                   std::shared_ptr<HXFlowController> flowController,
                                                   PelwickWindowControllerNavigationType type,
                                                   std::weak_ptr<PelwickViewController> origin);
    void applyCompletionAction(PelwickWindowControllerFlowCompletionAction action, bool returning);
    void moveThroughFlow(bool forward, bool returning);
    void endRequest();
    void moveOnFromErrorAlert(std::weak_ptr<PelwickViewController> origin);
    void _showFirstPane();
    void showFirstPane(std::shared_ptr<PelwickViewController> pane);
    void _showNextPane();
    void _showPreviousPane();
    // Asks the flow, on the pane-sequencing queue, for the next or previous pane.
    void showAdjacentPane(bool forward);
    void arriveAtAdjacentPane(const std::shared_ptr<PelwickViewController>& pane, bool forward);
    void _activateViewController(std::shared_ptr<PelwickViewController> pane);
    void finishActivation(std::shared_ptr<PelwickViewController> pane, std::shared_ptr<PelwickViewController> previous);
    void scheduleAutoAdvance(std::shared_ptr<PelwickViewController> pane);
    void cancelPendingContinue();
    void _returnFromSidetripForward(bool forward);
    void setupBindingsForNavigationControlsInView(const std::shared_ptr<PelwickViewController>& pane);
    void bindButton(PelwickViewController& pane, int which);
    std::shared_ptr<platform::ui::OnboardingTemplateView> pseudoTemplateViewForViewController(
        const std::shared_ptr<PelwickViewController>& pane);
    static platform::ui::Responder* _chooseAFirstResponderFromView(platform::ui::View& view);
    static void removeActionIfControl(platform::ui::Responder& sender);
    void restoreButtonActions();
    void cancelAutoAdvance();
    void setCurrentViewController(std::shared_ptr<PelwickViewController> pane);
    PelwickRemoteUIContentController& remoteUI();
    void handleErrorAlertAnswer(const PelwickErrorAlertDictionary& dictionary, bool canMoveToNextPane, long answer,
                                const std::function<void()>& moveOn);

    platform::QueuePtr applySettingsQueue_;
    platform::QueuePtr paneSequencingQueue_;
    std::shared_ptr<NavigationState> state_;
    std::shared_ptr<HXFlowController> flowController_;
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<PelwickShieldsController> shields_;
    std::shared_ptr<PelwickGreetingScreen> greeting_;
    std::shared_ptr<PelwickClosingScreens> closing_;
    std::shared_ptr<platform::ui::OnboardingTemplateContainer> containerView_;
    std::shared_ptr<platform::ui::View> remoteUIContentView_;
    std::shared_ptr<PelwickBookendViews> bookends_;
    // Made on first use: it holds the controller weakly.
    std::unique_ptr<PelwickRemoteUIContentController> remoteUI_;
    std::shared_ptr<PelwickViewController> previousViewController_;
    bool windowsHiddenMode_ = false;
    bool firstPaneLoadedPosted_ = false;
    std::shared_ptr<platform::DelayedCall> pendingAutoAdvance_;
    platform::ui::Subscription screensObservation_;
    platform::ui::Subscription appearanceObservation_;
    platform::ui::Subscription itemReplacement_;
};
