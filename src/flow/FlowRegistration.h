#pragma once
// What the flow engine brings to the composition root: the manager of the
// tasks around the first login. The engine's own kinds are registered by
// their subsystems, so it registers none.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;

class FlowRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
};
