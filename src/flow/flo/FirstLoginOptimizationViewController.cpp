/*
 * Connects one run of the optimisation to the pane's controls and to the application around it.
 * When the pane appears it gathers the services, creates a run and starts it; the run then calls
 * back through RunHost, which forwards to the pane's private methods. Progress goes first into
 * fields under the mutex, for readers on other threads, and then to the controls. At the end the
 * run has the desktop restored and then the application's transition made, after which the flow
 * moves to the next pane.
 */
#include "flow/flo/FirstLoginOptimizationViewController.h"

#include "app/panes/NavigateItem.h"
#include "app/window/PelwickShieldsController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/flo/FirstLoginOptimizationView.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

// The run's view of the pane. Owned by the pane alone, so the run's weak
// reference ends with the pane.
class FirstLoginOptimizationViewController::RunHost : public FirstLoginOptimizationRun::Host {
public:
    explicit RunHost(FirstLoginOptimizationViewController& pane) : pane_(pane) {}
    bool shouldContinueWithMiniDrummet() const override { return pane_.shouldContinueWithMiniDrummet(); }
    void setProgressIndeterminate(bool indeterminate) override { pane_.setProgressIndeterminate(indeterminate); }
    void showProgress(const FirstLoginOptimizationProgress& progress, const std::string& message) override {
        pane_.showProgress(progress, message);
    }
    void forcePointerVisible() override { pane_.forcePointerVisible(); }
    void restoreDesktop(bool continuing) override { pane_.restoreDesktop(continuing); }
    void handOver(bool continuing) override { pane_.handOver(continuing); }

private:
    // A plain reference is enough: the pane holds the strong pointer to this object, and the run
    // gets only a weak one.
    FirstLoginOptimizationViewController& pane_;
};

FirstLoginOptimizationViewController::FirstLoginOptimizationViewController()
    : PelwickViewController(kInterfaceName),
      progressClient_(std::make_shared<platform::installprogress::InstallProgressClient>(kProgressPhase)),
      host_(std::make_shared<RunHost>(*this)) {
    setIdentifier(kIdentifier);
    // No title, no text, no icon: only the bar and the time remaining.
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>();
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
}

FirstLoginOptimizationViewController::~FirstLoginOptimizationViewController() = default;

// Keeps the bar and the message for later updates. Until this has run both are null, and progress
// is only recorded in the fields.
std::shared_ptr<platform::ui::View> FirstLoginOptimizationViewController::loadView() {
    auto view = FirstLoginOptimizationView::make();
    bar_ = view.bar;
    message_ = view.message;
    return view.root;
}

// Any launch reason other than 0 counts as more panes to follow; 0 means that the per-user run
// ends here.
bool FirstLoginOptimizationViewController::shouldContinueWithMiniDrummet() const {
    return HXPerUserState::currentPerUserState().miniDrummetLaunchReason() != 0;
}

void FirstLoginOptimizationViewController::willBecomeVisible() {
    // Called for its effect, not its result: with bar_ still null, the next call would record the
    // flag but leave the control untouched.
    view();
    setProgressIndeterminate(true);
}

void FirstLoginOptimizationViewController::didBecomeVisible() {
    hideNavigation();
    FirstLoginOptimizationRun::Services services;
    // Without a state object the agent, daemon and power services stay null, and the run is
    // started all the same.
    if (auto state = setupStateManager()) {
        services.agent = state->hxuseragent();
        services.daemon = state->systemAdministration();
        services.power = state->powerManagementManager();
    }
    services.progress = progressClient_;
    // A new run replaces the one from an earlier appearance, while the progress client and the
    // host are reused. Holding it in run_ keeps it alive after this method returns.
    run_ = std::make_shared<FirstLoginOptimizationRun>(std::move(services), host_);
    run_->start();
}

void FirstLoginOptimizationViewController::hideNavigation() {
    for (const auto& item : {backwardNavigateItem(), forwardNavigateItem()}) {
        // Either item may be absent, and the other is still hidden.
        if (!item) continue;
        item->setEnabled(false);
        item->setHidden(true);
    }
}

// MARK: - The observable progress

void FirstLoginOptimizationViewController::setProgressIndeterminate(bool indeterminate) {
    {
        // The lock ends with this block, before the controls are touched. The mutex is not
        // recursive, so a getter called from within a control update would otherwise deadlock.
        std::lock_guard lock(mutex_);
        progressIsIndeterminate_ = indeterminate;
    }
    if (!bar_) return;
    bar_->indeterminate.set(indeterminate);
    // The bar animates only while it is indeterminate; once the time is known its value alone
    // moves it.
    bar_->animating.set(indeterminate);
}

void FirstLoginOptimizationViewController::showProgress(const FirstLoginOptimizationProgress& progress,
                                                        const std::string& message) {
    {
        // The numbers and the text change under one lock, but each getter locks separately, so two
        // getters called in a row may see different updates.
        std::lock_guard lock(mutex_);
        progress_ = progress;
        progressMessage_ = message;
    }
    if (bar_) bar_->doubleValue.set(progress.progressValue);
    if (message_) {
        message_->stringValue.set(message);
        message_->accessibilityLabel.set(message);
    }
}

std::string FirstLoginOptimizationViewController::progressMessage() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller's text does not change with the next
    // update.
    return progressMessage_;
}

double FirstLoginOptimizationViewController::progressValue() const {
    std::lock_guard lock(mutex_);
    return progress_.progressValue;
}

bool FirstLoginOptimizationViewController::progressIsIndeterminate() const {
    std::lock_guard lock(mutex_);
    return progressIsIndeterminate_;
}

double FirstLoginOptimizationViewController::timeRemaining() const {
    std::lock_guard lock(mutex_);
    return progress_.timeRemaining;
}

// MARK: - Handing the desktop back

void FirstLoginOptimizationViewController::forcePointerVisible() {
    if (auto* application = platform::ui::Application::current()) application->windowServer().forceCursorVisible();
}

// The windows are shown before the shields change their picture. The lock-screen check is made
// even when there is no window controller.
void FirstLoginOptimizationViewController::restoreDesktop(bool continuing) {
    if (auto controller = windowController()) {
        controller->setWindowsHidden(false);
        if (const auto& shields = controller->shieldsController()) shields->switchToDesktopImage();
        // Has to follow the unhiding above, so that the main window ends up hidden when no panes
        // follow.
        if (!continuing) controller->hideMainWindow();
    }
    if (auto state = setupStateManager(); state && state->appDelegate()) state->appDelegate()->lockScreenIfNeeded();
}

void FirstLoginOptimizationViewController::handOver(bool continuing) {
    if (auto state = setupStateManager(); state && state->appDelegate())
        state->appDelegate()->doFirstLoginTransition(continuing);
    // Runs with or without an application delegate, and also when `continuing` is false, so the
    // flow never stays on this pane for want of a transition.
    goToNextPane();
}
