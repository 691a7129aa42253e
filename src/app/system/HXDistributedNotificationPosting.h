#pragma once
// Posts a notification to every process of the machine (no object, no user
// information, delivered at once). The composition root wires the message
// bus's notification centre; tests record the names.

#include <string>

class HXDistributedNotificationPosting {
public:
    virtual ~HXDistributedNotificationPosting() = default;
    virtual void postNotification(const std::string& name) = 0;
};
