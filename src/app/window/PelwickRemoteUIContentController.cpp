/*
 * Places the window controller's remote content view over the setup window's content and takes it
 * away again. The displaying flag and the stored constraints tie the two calls together: showing
 * sets both, hiding clears both, and a repeated call of either kind is logged and ignored.
 */
#include "app/window/PelwickRemoteUIContentController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

PelwickRemoteUIContentController::PelwickRemoteUIContentController(
    std::weak_ptr<PelwickWindowController> windowController, std::shared_ptr<PelwickBookendViews> bookends)
    : windowController_(std::move(windowController)), bookends_(std::move(bookends)) {}

std::shared_ptr<platform::ui::View> PelwickRemoteUIContentController::remoteUIContentView() const {
    auto controller = windowController_.lock();
    return controller ? controller->remoteUIContentView() : nullptr;
}

void PelwickRemoteUIContentController::displayRemoteUIView() {
    constexpr const char* kName = "-[PelwickWindowController displayRemoteUIView]";
    if (displaying_) {
        HXLOG_AT(kName, "Already displaying remote UI content. Not going to display again");
        return;
    }
    // A missing bookends object counts as no welcome view, so it does not block the display.
    if (bookends_ && bookends_->welcomeView) {
        HXLOG_FAULT_AT(kName, "Currently displaying welcome view, not displaying remote UI");
        return;
    }
    auto controller = windowController_.lock();
    auto* window = controller ? controller->setupWindow() : nullptr;
    auto remote = remoteUIContentView();
    // Leaving before the flag is set means a later call can try again once the window and the view
    // exist.
    if (!window || !remote) return;
    HXLOG_AT(kName, "Displaying remote UI content");
    displaying_ = true;
    auto content = window->sharedContentView();
    auto container = controller->containerView();
    // The loaded check comes first so that asking for the view does not load it as a side effect.
    const platform::ui::View* below = container && container->isViewLoaded() ? &container->view() : nullptr;
    content->addSubview(remote, platform::ui::View::Place::Above, below);
    // The list is kept because hiding must deactivate these same constraints.
    pinned_ = platform::ui::edgesPinned(remote, content);
    platform::ui::LayoutConstraint::activate(pinned_);
}

void PelwickRemoteUIContentController::hideRemoteUIView() {
    constexpr const char* kName = "-[PelwickWindowController hideRemoteUIView]";
    if (!displaying_) {
        HXLOG_AT(kName, "Not currently displaying remote UI content. Not attempting to hide.");
        return;
    }
    HXLOG_AT(kName, "Hiding remote UI content");
    // The state is cleared even if the window controller is gone and there is no view left to
    // remove.
    displaying_ = false;
    platform::ui::LayoutConstraint::deactivate(pinned_);
    pinned_.clear();
    if (auto remote = remoteUIContentView()) remote->removeFromSuperview();
}
