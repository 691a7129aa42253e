/*
 * Delivers each posted notification to the observers that match it at that moment. Adding an
 * observer stores one shared observation in the registry and hands the same one to the token, so
 * resetting the token can silence deliveries already on their way. Posting copies the matching
 * list first, then calls or queues the handlers in that order.
 */
#include "platform/notify/NotificationCenter.h"

#include "platform/notify/ObserverRegistry.h"

namespace platform {

NotificationCenter::NotificationCenter() : registry_(std::make_shared<detail::ObserverRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers' tokens may be released from any thread
    // until the process ends.
    static auto* const center = new NotificationCenter;
    return *center;
}

NotificationToken NotificationCenter::addObserver(std::string name, const void* sender, QueuePtr queue,
                                                  Handler handler) {
    auto observer = std::make_shared<detail::Observation>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->queue = std::move(queue);
    observer->handler = std::move(handler);
    registry_->add(observer);
    // The token keeps only a weak reference to the registry, so it does not keep the registry
    // alive after the centre is gone.
    return NotificationToken(registry_, std::move(observer));
}

NotificationToken NotificationCenter::addObserver(std::string name, QueuePtr queue, Handler handler) {
    return addObserver(std::move(name), nullptr, std::move(queue), std::move(handler));
}

void NotificationCenter::post(std::string name, const void* sender, Value userInfo) {
    post(Notification{std::move(name), sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // The list is a snapshot and the registry's lock is free again here, so a handler may add or
    // remove observers. One added during the post is not told of it.
    const auto observers = registry_->observersOf(notification);
    if (observers.empty())
        return;
    std::shared_ptr<const Notification> queued;  // one copy for every queued delivery
    for (const auto& observer : observers) {
        if (!observer->queue) {
            // An earlier handler may have removed this observer since the snapshot was taken.
            if (observer->active.load(std::memory_order_acquire) && observer->handler)
                observer->handler(notification);
            continue;
        }
        // The caller's notification may be gone when the queue runs, so the block shares ownership
        // of a copy.
        if (!queued)
            queued = std::make_shared<const Notification>(notification);
        observer->queue->async([observer, queued] {
            if (observer->active.load(std::memory_order_acquire) && observer->handler)
                observer->handler(*queued);
        });
    }
}

}  // namespace platform
