/*
 * Ties the enrollment manager to the setup window. make() registers the pane with the manager and
 * installs its template; becoming visible starts the template and subscribes to the manager's
 * properties. A change carries only its key path to the main queue, where the current value is
 * read from the manager and put on the buttons, the status message or the background. Leaving
 * undoes this: subscriptions go first, then the template stops and the background is cleared.
 * Sheets take a separate path, from the manager's request through presented_ to the window.
 */
#include "management/proximity/ProximityZeltViewController.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr double kSheetWidth = 480;
constexpr double kSheetHeight = 220;

// Falls back to the system's control accent when there is no application object to ask.
platform::ui::Color accentColor() {
    auto* app = platform::ui::Application::current();
    return app ? app->accentColor() : platform::ui::Color::system(platform::ui::SystemColor::ControlAccent);
}

}  // namespace

ProximityZeltViewController::ProximityZeltViewController(
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager)
    : HXSecondPartyHostViewController(kInterfaceName), enrollmentManager_(std::move(enrollmentManager)) {
    setIdentifier(kIdentifier);
    setLogicalSection(kIdentifier);
    // The navigation items can be null, so they are tested here and wherever else they are used.
    if (auto alternate = alternateNavigateItem()) alternate->setEnabled(true);
    if (auto forward = forwardNavigateItem()) forward->setTitle(PelwickStrings::localizedOrEmpty("Back"));
}

// Registration happens here and not in the constructor because the manager needs weak pointers,
// which exist only once a shared_ptr owns the pane. The pane holds the manager strongly and hands
// it weak references to itself, so the two do not keep each other alive. The manager must not be
// null: it is used unchecked here and in the methods below.
std::shared_ptr<ProximityZeltViewController> ProximityZeltViewController::make(
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager) {
    auto pane = std::make_shared<ProximityZeltViewController>(std::move(enrollmentManager));
    const auto& manager = pane->enrollmentManager_;
    manager->setSecondPartyHost(std::weak_ptr<HXSecondPartyHost>(pane));
    manager->setViewControllerPresentationDelegate(std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate>(pane));
    pane->setTemplateView(manager->templateView());
    return pane;
}

std::shared_ptr<platform::ui::View> ProximityZeltViewController::buildView(platform::ui::ViewController&) {
    return std::make_shared<platform::ui::View>();
}

std::shared_ptr<platform::ui::View> ProximityZeltViewController::loadView() { return buildView(*this); }

// Needs a pane already owned by a shared_ptr; called from the constructor, shared_from_this()
// would throw.
std::weak_ptr<ProximityZeltViewController> ProximityZeltViewController::weakSelf() {
    return std::static_pointer_cast<ProximityZeltViewController>(shared_from_this());
}

// MARK: - Visibility

void ProximityZeltViewController::willBecomeVisible() {
    HXSecondPartyHostViewController::willBecomeVisible();
    enrollmentManager_->startTemplateViewIfNeeded();
    beginObserving();
}

void ProximityZeltViewController::didBecomeInvisible() {
    HXSecondPartyHostViewController::didBecomeInvisible();
    // Subscriptions end before the template stops, so property changes caused by stopping it are
    // no longer observed.
    endObserving();
    enrollmentManager_->stopTemplateViewIfNeeded();
    // The container belongs to the window, not to the pane, so the colour has to be taken off it
    // explicitly.
    updateBackgroundColor(std::nullopt);
}

void ProximityZeltViewController::secondPartyHasNewTemplate() {
    showNewTemplate([this] {
        auto screen = enrollmentManager_->templateView();
        // The manager may have no template; the tint is then skipped and null is returned.
        if (screen) screen->topImageTint.set(accentColor());
        return screen;
    });
}

// MARK: - Navigation

void ProximityZeltViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) {
    // The forward button reads "Back": it abandons the enrollment.
    enrollmentManager_->userCancelled();
    // The manager is told of the cancellation before the handler runs. An empty handler is
    // allowed.
    if (handler) handler(*this, true);
}

// MARK: - Sheets

void ProximityZeltViewController::proximityZeltEnrollmentManagerNeedsToDisplayViewController(
    std::shared_ptr<platform::ui::ViewController> viewController) {
    // A null request is ignored and leaves a sheet that is already up in place.
    if (!viewController) return;
    std::weak_ptr<ProximityZeltViewController> weak = weakSelf();
    // The pane is captured weakly, so a pending request does not prolong its life, while the
    // requested controller is captured strongly because it must survive until the block runs. The
    // old sheets end before the new one begins, so a request replaces what is shown and does not
    // stack on it.
    platform::onMainThread([weak, viewController] {
        auto self = weak.lock();
        if (!self) return;
        self->dismissPresentedViewControllers();
        self->presentAsSheet(viewController);
    });
}

void ProximityZeltViewController::dismissPresentedViewControllers() {
    // The list is moved out before the sheets end, so code that runs during endSheet() finds
    // presented_ empty and cannot change the list being walked. A sheet that no longer has a
    // parent has already ended and is just dropped.
    auto presented = std::move(presented_);
    presented_.clear();
    for (const auto& sheet : presented)
        if (auto* parent = sheet.window->sheetParent()) parent->endSheet(*sheet.window, 0);
}

void ProximityZeltViewController::presentAsSheet(std::shared_ptr<platform::ui::ViewController> viewController) {
    auto controller = windowController();
    auto* parent = controller ? controller->window() : nullptr;
    // Without a window there is nothing to attach to: the request is dropped and not recorded.
    if (!parent) return;
    auto sheet = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, kSheetWidth, kSheetHeight},
                                                        platform::ui::Titled);
    sheet->setContentView(viewController->sharedView());
    // This record keeps the controller and its window alive while the sheet is up, and lets
    // dismissPresentedViewControllers() find them.
    presented_.push_back({viewController, sheet});
    parent->beginSheet(sheet);
}

std::vector<std::shared_ptr<platform::ui::ViewController>> ProximityZeltViewController::presentedViewControllers()
    const {
    std::vector<std::shared_ptr<platform::ui::ViewController>> shown;
    // A sheet ended elsewhere stays in presented_ until the next dismissal, so the window's
    // parent, not the list, decides what counts as shown.
    for (const auto& sheet : presented_)
        if (sheet.window->sheetParent()) shown.push_back(sheet.viewController);
    return shown;
}

// MARK: - The manager's state on the window

void ProximityZeltViewController::updateButtonVisibility() {
    // All three buttons are refreshed whichever of the hidden properties changed, so the caller
    // need not say which.
    if (auto forward = forwardNavigateItem()) forward->setHidden(enrollmentManager_->isForwardNavigateItemHidden().get());
    if (auto backward = backwardNavigateItem())
        backward->setHidden(enrollmentManager_->isBackwardNavigateItemHidden().get());
    if (auto alternate = alternateNavigateItem()) alternate->setHidden(enrollmentManager_->isLinkNavigateItemHidden().get());
}

void ProximityZeltViewController::updateStatusMessage() {
    auto controller = windowController();
    auto container = controller ? controller->containerView() : nullptr;
    if (!container) return;
    const auto status = enrollmentManager_->statusMessage().get();
    // No status means the controls are usable again; a status disables them and passes its text to
    // the container.
    if (!status) return container->setControlsEnabled(true);
    container->disableControls(*status, platform::Duration::zero());
}

void ProximityZeltViewController::updateBackgroundColor(const std::optional<platform::ui::Color>& color) {
    auto controller = windowController();
    auto container = controller ? controller->containerView() : nullptr;
    if (!container) return;
    // The view's layer is made on first use.
    container->view().layer().backgroundColor.set(color);
}

// MARK: - Observing the manager

std::vector<std::string> ProximityZeltViewController::observedKeyPaths() {
    return {kForwardHiddenKeyPath, kBackwardHiddenKeyPath, kLinkHiddenKeyPath, kStatusMessageKeyPath,
            kBackgroundColorKeyPath};
}

platform::ui::Subscription ProximityZeltViewController::observe(const std::string& keyPath) {
    std::weak_ptr<ProximityZeltViewController> weak = weakSelf();
    // The new value is ignored on purpose: only the key path travels on, and the value is read
    // later on the main queue.
    auto changed = [weak, keyPath](const auto&) {
        if (auto self = weak.lock()) self->observeValueForKeyPath(keyPath, kObservationContext);
    };
    const auto& manager = *enrollmentManager_;
    if (keyPath == kForwardHiddenKeyPath) return manager.isForwardNavigateItemHidden().observe(changed);
    if (keyPath == kBackwardHiddenKeyPath) return manager.isBackwardNavigateItemHidden().observe(changed);
    if (keyPath == kLinkHiddenKeyPath) return manager.isLinkNavigateItemHidden().observe(changed);
    if (keyPath == kStatusMessageKeyPath) return manager.statusMessage().observe(changed);
    // Any other key path ends here, so a new observed property needs its own line above as well as
    // a branch in observeValueForKeyPath(), where unknown paths refresh the buttons.
    return manager.billboardBackgroundColor().observe(changed);
}

void ProximityZeltViewController::beginObserving() {
    // A second call while subscribed would register every property twice.
    if (isObserving()) return;
    for (const auto& keyPath : observedKeyPaths()) {
        observations_.push_back(observe(keyPath));
        // The current value at once, as the observation's initial delivery.
        observeValueForKeyPath(keyPath, kObservationContext);
    }
}

void ProximityZeltViewController::endObserving() { observations_.clear(); }

void ProximityZeltViewController::observeValueForKeyPath(const std::string& keyPath, const std::string& context) {
    if (context != kObservationContext) return;
    std::weak_ptr<ProximityZeltViewController> weak = weakSelf();
    // Queued even when the caller is already on the main thread. The block reads the value when it
    // runs, so if a status changes to A and then to B before the queue gets there, both blocks
    // show B. The first delivery from beginObserving() queues five blocks, three of which refresh
    // the buttons.
    platform::DispatchQueue::main()->async([weak, keyPath] {
        auto self = weak.lock();
        if (!self) return;
        if (keyPath == kStatusMessageKeyPath)
            self->updateStatusMessage();
        else if (keyPath == kBackgroundColorKeyPath)
            self->updateBackgroundColor(self->enrollmentManager_->billboardBackgroundColor().get());
        else
            self->updateButtonVisibility();
    });
}
