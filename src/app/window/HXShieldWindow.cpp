/*
 * Sets up a window that assistive technology passes over and guards its display UUID with a mutex.
 */
#include "app/window/HXShieldWindow.h"

#include "platform/ui/View.h"

HXShieldWindow::HXShieldWindow(platform::ui::Rect contentRect, unsigned styleMask)
    : platform::ui::Window(contentRect, styleMask) {
    accessibilityElement.set(false);
    canBecomeVisibleWithoutLogin.set(true);
    // A content view made by the base constructor did not come through the override below, so its
    // flag is cleared here.
    if (auto* content = contentView()) content->accessibilityElement.set(false);
}

void HXShieldWindow::setContentView(std::shared_ptr<platform::ui::View> view) {
    if (view) view->accessibilityElement.set(false);
    platform::ui::Window::setContentView(std::move(view));
}

platform::ui::View* HXShieldWindow::accessibilityHitTest(platform::ui::Point) const { return nullptr; }

std::string HXShieldWindow::screenUUID() const {
    std::lock_guard lock(mutex_);
    return screenUUID_;
}

void HXShieldWindow::setScreenUUID(std::string uuid) {
    std::lock_guard lock(mutex_);
    screenUUID_ = std::move(uuid);
}
