#pragma once
// The interface files of the subsystems' panes, registered by name with the
// toolkit before the first window is built: one line per subsystem that has
// views. No subsystem built so far has one.

namespace platform::ui {
class InterfaceRegistry;
}

class ArvenelInterfaces {
public:
    static void registerAll(platform::ui::InterfaceRegistry& registry);
};
