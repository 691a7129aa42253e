#pragma once
// Replies a fake keeps instead of answering, one per key, until the test lets
// them go. Safe to use from the threads the fake is called on.

#include <map>
#include <mutex>
#include <utility>

namespace testing_support {

template <typename Key, typename Reply>
class HeldReplies {
public:
    void hold(const Key& key, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[key] = std::move(reply);
    }
    // The reply kept for `key`, no longer kept; empty when there is none.
    Reply take(const Key& key) {
        std::lock_guard lock(mutex_);
        auto node = replies_.extract(key);
        return node ? std::move(node.mapped()) : Reply();
    }
    bool has(const Key& key) const {
        std::lock_guard lock(mutex_);
        return replies_.count(key) > 0;
    }

private:
    mutable std::mutex mutex_;
    std::map<Key, Reply> replies_;
};

}  // namespace testing_support
