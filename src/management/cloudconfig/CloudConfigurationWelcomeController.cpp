/*
 * Puts the enrollment client's screen inside an assistant pane and carries messages both ways
 * between that screen and the setup window. The pane owns the screen and gives it weak pointers
 * back to itself as host and delegate, so instances are built through initForPhase, which does
 * this wiring once a shared pointer exists. Button requests travel from the window to the screen
 * with a wrapped handler, and the screen's yes or no comes back through that wrapper. In the other
 * direction the screen calls the host and delegate operations to change titles, buttons, spinner
 * and template, and those needing a window do nothing without one.
 */
#include "management/cloudconfig/CloudConfigurationWelcomeController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/HXUIUtilities.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/enrollment/CloudConfigurationWelcomeViewController.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <chrono>

namespace {

// The screen keeps the controls disabled without ever showing the spinner:
// a delay no run lasts (and that the run loop's clock can still add).
constexpr platform::Duration kNeverSpinnerDelay = std::chrono::hours(24 * 365 * 100);

// Returns null for None, and also for a number cast to the enum that matches no case, so the
// caller must check before using the result.
const char* identifierOf(CloudConfigurationWelcomePhase phase) {
    switch (phase) {
    case CloudConfigurationWelcomePhase::Phase1:
        return CloudConfigurationWelcomeController::kPhase1Identifier;
    case CloudConfigurationWelcomePhase::Phase2:
        return CloudConfigurationWelcomeController::kPhase2Identifier;
    case CloudConfigurationWelcomePhase::None:
        break;
    }
    return nullptr;
}

}  // namespace

// Builds the screen but does not connect it: weak pointers to this pane cannot be had until a
// shared pointer owns it, so initForPhase does that afterwards.
CloudConfigurationWelcomeController::CloudConfigurationWelcomeController(
    CloudConfigurationWelcomePhase phase, std::shared_ptr<platform::enrollment::EnrollmentClient> client)
    : HXSecondPartyHostViewController(kInterfaceName),
      phase_(phase),
      viewController_(std::make_shared<platform::enrollment::CloudConfigurationWelcomeViewController>(std::move(client))) {
    HXLOGF_AT("-[CloudConfigurationWelcomeController initForPhase:cloudConfigManager:]",
              "Allocating CloudConfigurationWelcomeController for phase: {} (<CloudConfigurationWelcomeController: {}>)",
              static_cast<int>(phase), static_cast<const void*>(this));
    // An unexpected phase is logged as a fault but does not stop construction; the pane then
    // simply gets no identifier here.
    if (const char* identifier = identifierOf(phase))
        setIdentifier(identifier);
    else
        HXLOGF_FAULT_AT("-[CloudConfigurationWelcomeController initForPhase:cloudConfigManager:]",
                        "CloudConfig: Unexpected CloudConfigurationWelcomeController phase: {}", static_cast<int>(phase));
}

CloudConfigurationWelcomeController::~CloudConfigurationWelcomeController() = default;

// The manager is only read here, not stored: cloudConfigManager() stays null until
// setCloudConfigManager is called. That later call does not touch the screen, which keeps the
// modes passed to it below.
std::shared_ptr<CloudConfigurationWelcomeController> CloudConfigurationWelcomeController::initForPhase(
    CloudConfigurationWelcomePhase phase, const std::shared_ptr<CloudConfigurationManagerProtocol>& cloudConfigManager,
    std::shared_ptr<platform::enrollment::EnrollmentClient> client) {
    auto pane = std::make_shared<CloudConfigurationWelcomeController>(phase, std::move(client));
    auto& screen = *pane->viewController_;
    screen.setHost(std::weak_ptr<platform::enrollment::CloudConfigurationWelcomeHost>(pane));
    screen.setDelegate(std::weak_ptr<platform::enrollment::CloudConfigurationWelcomeDelegate>(pane));
    screen.setPhase(static_cast<int>(phase));
    // A null manager counts as both modes being off.
    screen.setInForcedEnrollmentMode(cloudConfigManager && cloudConfigManager->inForcedEnrollmentMode());
    screen.setInMDMMigrationMode(cloudConfigManager && cloudConfigManager->inMDMMigrationMode());
    // The template is taken last, after the screen has its host, delegate, phase and modes.
    pane->setTemplateView(pane->templateFromScreen());
    return pane;
}

// The pane's own view is a fresh container filled by the screen's view, so the pane and the screen
// keep separate view objects.
std::shared_ptr<platform::ui::View> CloudConfigurationWelcomeController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    HXUIUtilities::completelyFillWithView(*view, viewController_->sharedView());
    return view;
}

// Sets the pane's view as content on the screen's own template object, not on a copy. Used both at
// creation and whenever the screen announces a new template.
std::shared_ptr<platform::ui::OnboardingTemplateView> CloudConfigurationWelcomeController::templateFromScreen() {
    auto layout = viewController_->templateView();
    layout->setContentView(sharedView());
    return layout;
}

void CloudConfigurationWelcomeController::willBecomeVisible() { viewController_->refresh(); }

// MARK: - Requests

std::function<void(bool)> CloudConfigurationWelcomeController::answerWith(NavigationHandler handler) {
    // The screen may hold the answer function for a while, so it captures the pane weakly and does
    // not prolong its life.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    return [weak, handler = std::move(handler)](bool proceed) {
        // The weak pointer is typed for the Responder base, and the downcast is valid because it
        // was taken from this very object. If the pane is gone the cast yields null and the answer
        // is dropped without calling the handler.
        auto self = std::static_pointer_cast<CloudConfigurationWelcomeController>(weak.lock());
        if (self && handler) handler(*self, proceed);
    };
}

void CloudConfigurationWelcomeController::forwardPaneWithHandler(NavigationHandler handler) {
    HXLOG_AT("-[CloudConfigurationWelcomeController forwardPaneWithHandler:]",
             "Entered: -[CloudConfigurationWelcomeController forwardPaneWithHandler:]");
    // Nothing moves yet: the window hears back only when the screen calls the wrapped handler with
    // true or false.
    viewController_->continuePressed(answerWith(std::move(handler)));
}

void CloudConfigurationWelcomeController::backwardPaneWithHandler(NavigationHandler handler) {
    HXLOG_AT("-[CloudConfigurationWelcomeController backwardPaneWithHandler:]",
             "Entered: -[CloudConfigurationWelcomeController backwardPaneWithHandler:]");
    viewController_->backPressed(answerWith(std::move(handler)));
}

void CloudConfigurationWelcomeController::alternatePaneWithHandler(NavigationHandler handler) {
    HXLOG_AT("-[CloudConfigurationWelcomeController alternatePaneWithHandler:]",
             "Entered: -[CloudConfigurationWelcomeController alternatePaneWithHandler:]");
    viewController_->alternatePressed(answerWith(std::move(handler)));
}

void CloudConfigurationWelcomeController::cancelPaneWithHandler(NavigationHandler handler) {
    HXLOG_AT("-[CloudConfigurationWelcomeController cancelPaneWithHandler:]",
             "Entered: -[CloudConfigurationWelcomeController cancelPaneWithHandler:]");
    // The handler is moved only on this returning branch, so it is still intact for the direct
    // answer further down.
    if (viewController_->offersCancel()) return viewController_->cancelPressed(answerWith(std::move(handler)));
    // A screen without a cancel operation cannot answer: the pane does, once,
    // and stays, so the window gets its buttons back.
    HXLOG_AT("-[CloudConfigurationWelcomeController cancelPaneWithHandler:]",
             "CloudConfig: The enrollment screen has no cancel operation; staying on the pane");
    // Needs no weak pointer, because the handler runs before this call returns.
    if (handler) handler(*this, false);
}

// An explicit false is a definite answer, which callers can tell apart from an empty optional.
std::optional<bool> CloudConfigurationWelcomeController::allowsApplySettingsErrorAlertToSkipPane() const {
    HXLOG_AT("-[CloudConfigurationWelcomeController allowsApplySettingsErrorAlertToSkipPane]",
             "Entered: -[CloudConfigurationWelcomeController allowsApplySettingsErrorAlertToSkipPane]");
    return false;
}

void CloudConfigurationWelcomeController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary,
                                                                                bool canMoveToNextPane) {
    // Without a window controller the dictionary is discarded and no alert appears.
    if (auto window = windowController()) window->showErrorWithDictionary(std::move(dictionary), canMoveToNextPane);
}

// MARK: - Host operations

void CloudConfigurationWelcomeController::setAssistantNextButtonTitle(const std::string& title) {
    // The base class name is required here and in the two cancel-button methods below: an
    // unqualified call would pick this override again and recurse without end.
    HXSecondPartyHostViewController::setAssistantNextButtonTitle(title);
}

void CloudConfigurationWelcomeController::setAssistantCancelButtonHidden(bool hidden) {
    HXSecondPartyHostViewController::setAssistantCancelButtonHidden(hidden);
}

void CloudConfigurationWelcomeController::setAssistantCancelButtonTitle(const std::string& title) {
    HXSecondPartyHostViewController::setAssistantCancelButtonTitle(title);
}

// Passes a function instead of a finished template, so the screen's template is fetched when that
// function runs. It captures the bare pane pointer and therefore must run while the pane is alive.
// The accent tint is applied only on this path, not to the first template set by initForPhase.
void CloudConfigurationWelcomeController::secondPartyHasNewTemplate() {
    showNewTemplate([this] {
        auto layout = templateFromScreen();
        layout->topImageTint.set(platform::ui::Color::system(platform::ui::SystemColor::ControlAccent));
        return layout;
    });
}

// MARK: - Delegate operations

platform::ui::Window* CloudConfigurationWelcomeController::hostWindow() {
    // The result is null while the pane has no window controller, so the screen has to allow for
    // that.
    auto window = windowController();
    return window ? window->setupWindow() : nullptr;
}

void CloudConfigurationWelcomeController::setAssistantPreviousButtonHidden(bool hidden) {
    // If the pane has no such item the request is dropped and not remembered for an item that
    // appears later; the alternate button below behaves the same way.
    if (auto item = backwardNavigateItem()) item->setHidden(hidden);
}

void CloudConfigurationWelcomeController::setAssistantAlternateButtonEnabled(bool enabled) {
    if (auto item = alternateNavigateItem()) item->setEnabled(enabled);
}

// Leaves the controls disabled, not enabled: they are switched on and then at once disabled again
// with no status text and a delay that keeps the spinner from appearing.
void CloudConfigurationWelcomeController::disableMainSpinner() {
    auto window = windowController();
    auto container = window ? window->containerView() : nullptr;
    if (!container) return;
    container->setControlsEnabled(true);
    // The delay is 24 * 365 * 100 = 876,000 hours, about 3.15e18 nanoseconds. A signed 64-bit
    // count reaches about 9.22e18, which leaves room to add a clock reading.
    container->disableControls(std::nullopt, kNeverSpinnerDelay);
}

// This class sets no time limit on the wait; the screen ends it by calling
// hideMainSpinnerAndEnableControls.
void CloudConfigurationWelcomeController::showMainSpinnerWithStatus(const std::string& status) {
    disableControlsAndShowSpinnerWithStatus(status);
}

void CloudConfigurationWelcomeController::hideMainSpinnerAndEnableControls() { enableControlsAndHideSpinner(); }

void CloudConfigurationWelcomeController::startSideTripToWiFiPicker() {
    // The destination is named by a string, so the compiler will not notice if the flow item's
    // name changes.
    if (auto window = windowController()) window->sideTripToSpecificFlowItem("WiFi");
}
