#pragma once
// What the network subsystem brings to the composition root: the networking
// manager (reachability, settings application, wired configuration) and, later,
// the connection panes.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class NetworkRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
