/*
 * Stores builder functions by name and runs the matching one, with the caller's controller as
 * owner, each time a window or view is asked for. Registering a name again replaces its builder;
 * windows and views have separate name spaces.
 */
#include "platform/ui/InterfaceRegistry.h"

namespace platform::ui {

void InterfaceRegistry::registerWindow(const std::string& name, WindowBuilder builder) {
    windows_[name] = std::move(builder);
}

void InterfaceRegistry::registerView(const std::string& name, ViewBuilder builder) {
    views_[name] = std::move(builder);
}

std::shared_ptr<Window> InterfaceRegistry::buildWindow(const std::string& name, WindowController& owner) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : it->second(owner);
}

std::shared_ptr<View> InterfaceRegistry::buildView(const std::string& name, ViewController& owner) const {
    auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second(owner);
}

}  // namespace platform::ui
