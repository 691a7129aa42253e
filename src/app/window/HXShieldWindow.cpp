#include "app/window/HXShieldWindow.h"

HXShieldWindow::HXShieldWindow(platform::ui::Rect contentRect, unsigned styleMask)
    : platform::ui::Window(contentRect, styleMask) {
    accessibilityElement.set(false);
    canBecomeVisibleWithoutLogin.set(true);
}

std::string HXShieldWindow::screenUUID() const {
    std::lock_guard lock(mutex_);
    return screenUUID_;
}

void HXShieldWindow::setScreenUUID(std::string uuid) {
    std::lock_guard lock(mutex_);
    screenUUID_ = std::move(uuid);
}
