#pragma once
// What the international subsystem brings to the composition root: country and region, languages, keyboards, dictation, terms of address, accessibility and time zone.

#include <memory>

class HXDistributedNotificationPosting;
class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class IntlRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
    // How the subsystem tells other processes that the language preferences
    // changed; the composition root gives its bus poster once at launch.
    static void setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster);
};
