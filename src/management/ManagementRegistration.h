#pragma once
// What the management subsystem brings to the composition root: the
// enrollment configuration, the skip-key manager and auto-advance, the
// remote-management panes of both phases, nearby-device enrollment and the
// single-sign-on registration items.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class ManagementRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
