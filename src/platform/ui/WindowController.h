#pragma once
// Owns a window, made on first use from the interface builder registered
// under the controller's interface name (or by loadWindow()); windowDidLoad()
// follows once, when the window has been made.

#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace platform::ui {

class Window;

class WindowController : public Responder {
public:
    explicit WindowController(std::string interfaceName = {});
    ~WindowController() override;

    // The window, loaded on first use; nullptr when nothing could make it.
    Window* window();
    std::shared_ptr<Window> sharedWindow();
    bool isWindowLoaded() const { return static_cast<bool>(window_); }
    void setWindow(std::shared_ptr<Window> window);
    const std::string& interfaceName() const { return interfaceName_; }
    void showWindow();
    void close();

protected:
    virtual std::shared_ptr<Window> loadWindow() { return nullptr; }
    virtual void windowDidLoad() {}

private:
    void ensureWindow();
    std::string interfaceName_;
    std::shared_ptr<Window> window_;
    bool loading_ = false;
};

}  // namespace platform::ui
