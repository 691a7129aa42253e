#include "platform/ui/WindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"

namespace platform::ui {

WindowController::WindowController(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}
WindowController::~WindowController() = default;

void WindowController::ensureWindow() {
    // A builder or windowDidLoad() that asks for the window while it is being
    // made gets what exists so far instead of a second load.
    if (window_ || loading_) return;
    platform::assertMainThread("ui::WindowController::window");
    loading_ = true;
    if (!interfaceName_.empty()) {
        if (auto* app = Application::current(); app && app->interfaces().hasWindow(interfaceName_))
            window_ = app->interfaces().buildWindow(interfaceName_, *this);
    }
    if (!window_) window_ = loadWindow();
    loading_ = false;
    if (window_) windowDidLoad();
}

Window* WindowController::window() {
    ensureWindow();
    return window_.get();
}

std::shared_ptr<Window> WindowController::sharedWindow() {
    ensureWindow();
    return window_;
}

void WindowController::setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }

void WindowController::showWindow() {
    if (auto* w = window()) w->makeKeyAndOrderFront();
}

void WindowController::close() {
    if (window_) window_->close();
}

}  // namespace platform::ui
