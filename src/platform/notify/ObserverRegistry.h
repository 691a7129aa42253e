#pragma once
// The observers of one notification centre, in the order they were added.
// Shared between the centre and the tokens, so a token may outlive its centre.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/notify/Notification.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::detail {

// One observer: what it observes, where and how it is told.
struct Observation {
    std::string name;
    const void* sender = nullptr;  // null: any sender
    QueuePtr queue;                // null: on the posting thread
    std::function<void(const Notification&)> handler;
    // Cleared on removal; a delivery still queued then does nothing.
    std::atomic<bool> active{true};

    bool observes(const Notification& n) const { return name == n.name && (!sender || sender == n.sender); }
};

class ObserverRegistry {
public:
    using Observer = Observation;

    void add(std::shared_ptr<Observer> observer);
    void remove(const std::shared_ptr<Observer>& observer);
    std::vector<std::shared_ptr<Observer>> observersOf(const Notification& notification) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace platform::detail
