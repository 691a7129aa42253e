#pragma once
// Posts the program's distributed notifications as signals on the message
// bus (the system bus; DBUS_SYSTEM_BUS_ADDRESS in a sandbox), where every
// process of the machine, and any bus monitor, sees them.

#include "app/system/HXDistributedNotificationPosting.h"

namespace platform::ipc {
class DistributedNotificationCenter;
}

class BusNotificationPoster : public HXDistributedNotificationPosting {
public:
    explicit BusNotificationPoster(platform::ipc::DistributedNotificationCenter& center) : center_(center) {}

    void postNotification(const std::string& name) override;
    void postStateNotification(const std::string& name, std::uint64_t state) override;

private:
    platform::ipc::DistributedNotificationCenter& center_;
};
