/*
 * Loading the view creates the switch controller and puts its view into the bar; later showing and
 * hiding go through the stored controller. The mutex guards only that pointer, so callers copy it
 * under the lock and use the controller outside it.
 */
#include "app/window/PelwickStatusViewController.h"

#include "app/window/PelwickStatusBarSwitchViewController.h"
#include "platform/build/BuildInfo.h"
#include "platform/ui/StackView.h"

PelwickStatusViewController::PelwickStatusViewController(std::shared_ptr<HXSAConnectionProtocol> connection)
    : connection_(std::move(connection)) {}

PelwickStatusViewController::~PelwickStatusViewController() = default;

std::shared_ptr<PelwickStatusBarSwitchViewController> PelwickStatusViewController::switchMenuViewController() const {
    std::lock_guard lock(mutex_);
    return switchMenuViewController_;
}

void PelwickStatusViewController::setSwitchMenuViewController(
    std::shared_ptr<PelwickStatusBarSwitchViewController> controller) {
    std::lock_guard lock(mutex_);
    switchMenuViewController_ = std::move(controller);
}

void PelwickStatusViewController::viewDidLoad() {
    StatusBarController::viewDidLoad();
    auto switchController = std::make_shared<PelwickStatusBarSwitchViewController>(connection_);
    setSwitchMenuViewController(switchController);
    if (auto* stack = dynamic_cast<platform::ui::StackView*>(&view())) {
        // If the bar's view is no stack view, the controller is still stored, but its view is
        // placed nowhere.
        stack->insertView(switchController->sharedView(), 0, platform::ui::StackGravity::Trailing);
    }
}

void PelwickStatusViewController::setSwitchItemHidden(bool hidden) {
    auto controller = switchMenuViewController();
    if (!controller) return;
    // Without the internal content, even setSwitchItemHidden(false) sets hidden to true.
    const bool show = !hidden && platform::BuildInfo::hasInternalContent("corvane.Arvenel");
    controller->view().hidden.set(!show);
}

bool PelwickStatusViewController::isSwitchItemHidden() const {
    auto controller = switchMenuViewController();
    // The order of the tests keeps view() from being reached before the view is loaded.
    return !controller || !controller->isViewLoaded() || controller->view().hidden();
}
