#pragma once
// What the opt-ins subsystem brings to the composition root: the services
// manager (location and diagnostics settings), express setup, the privacy
// notice and location services.

#include <functional>
#include <memory>

class HXDistributedNotificationPosting;
class HXFlowItemRegistry;
struct SetupStateManagerFactories;
namespace platform::ui {
class InterfaceRegistry;
}

class ServicesRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    // After the daemon's client is in the factories (the services manager
    // asks the daemon for the automatic time zone).
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
    // The process's answer to "is the internet reachable now?" (any thread).
    static void setInternetReachability(std::function<bool()> isReachable);
    // The process's notification poster, for the time-zone notification.
    static void setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster);
};
