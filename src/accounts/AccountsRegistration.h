#pragma once
// What the accounts subsystem brings to the composition root: the local user account manager, the account panes and the disk-encryption offer.

class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class AccountsRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
