#pragma once
// What the flow engine brings to the composition root: the manager of the
// tasks around the first login and the one kind of its own, the first-login
// optimisation pane.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;

class FlowRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
};
