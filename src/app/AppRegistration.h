#pragma once
// What the application shell brings to the composition root: the managers it
// implements itself (relaunch preferences, power management). It has no flow
// item kind of its own yet; its window and panes need no interface file.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;

class AppRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
};
