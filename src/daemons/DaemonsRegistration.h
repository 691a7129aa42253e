#pragma once
// What the daemon-connections subsystem brings to the composition root: the
// process's client of the system-administration daemon, the client of the
// per-user agent, the analytics collector and product registration. It has no flow item kind and no interface file.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;

class DaemonsRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
};
