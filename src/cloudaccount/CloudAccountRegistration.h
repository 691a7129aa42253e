#pragma once
// What the cloud-account subsystem brings to the composition root: the cloud account manager, its support functions and the sign-in state cache.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class CloudAccountRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
