#pragma once
// The in-process notification centre: named notifications, posted with an
// optional sender and user information, delivered to every observer of that
// name (and of that sender, when the observer named one).
//
// An observer with no queue is called synchronously on the posting thread,
// before post() returns; with a queue, the notification is queued there. The
// observation lasts as long as the token addObserver returns. Notifications
// that cross processes go over the bus, not through this centre.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/notify/Notification.h"
#include "platform/notify/NotificationToken.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

namespace detail {
class ObserverRegistry;
}

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's centre.
    static NotificationCenter& defaultCenter();

    // Observes `name` from `sender` (any sender when null), on `queue` (the
    // posting thread when null). Observers are told in the order they were
    // added.
    [[nodiscard]] NotificationToken addObserver(std::string name, const void* sender, QueuePtr queue,
                                                Handler handler);
    // The same, from any sender.
    [[nodiscard]] NotificationToken addObserver(std::string name, QueuePtr queue, Handler handler);

    void post(std::string name, const void* sender = nullptr, Value userInfo = {});
    void post(const Notification& notification);

private:
    std::shared_ptr<detail::ObserverRegistry> registry_;
};

}  // namespace platform
