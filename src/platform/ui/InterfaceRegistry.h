#pragma once
// The interface files of the program: builder functions registered under a
// name ("MainWindow", a pane's interface name) that make a window for a
// window controller or a view for a view controller, and connect the
// controller's outlets as they go.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

class View;
class ViewController;
class Window;
class WindowController;

class InterfaceRegistry {
public:
    using WindowBuilder = std::function<std::shared_ptr<Window>(WindowController& owner)>;
    using ViewBuilder = std::function<std::shared_ptr<View>(ViewController& owner)>;

    void registerWindow(const std::string& name, WindowBuilder builder);
    void registerView(const std::string& name, ViewBuilder builder);
    bool hasWindow(const std::string& name) const { return windows_.count(name) != 0; }
    bool hasView(const std::string& name) const { return views_.count(name) != 0; }
    // Nothing when no builder has the name.
    std::shared_ptr<Window> buildWindow(const std::string& name, WindowController& owner) const;
    std::shared_ptr<View> buildView(const std::string& name, ViewController& owner) const;

private:
    std::map<std::string, WindowBuilder, std::less<>> windows_;
    std::map<std::string, ViewBuilder, std::less<>> views_;
};

}  // namespace platform::ui
