#pragma once
// Posts a notification to every process of the machine (no object, no user
// information, delivered at once). The composition root wires the message
// bus's notification centre; tests record the names.

#include <cstdint>
#include <string>

class HXDistributedNotificationPosting {
public:
    virtual ~HXDistributedNotificationPosting() = default;
    virtual void postNotification(const std::string& name) = 0;
    // A system notification that carries a state word, which observers read
    // with it.
    virtual void postStateNotification(const std::string& name, std::uint64_t state) = 0;
};
