#pragma once
// What the legal subsystem brings to the composition root: licence, appearance, the safety notice and the new-features tour.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class LegalRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
