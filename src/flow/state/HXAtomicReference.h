#pragma once
// A strong reference that any thread may read and replace: the state object's
// manager properties are atomic references in this sense.

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class HXAtomicReference {
public:
    std::shared_ptr<T> load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(value_, std::move(value));
        }
        // The old object, if this was its last owner, goes away outside the lock.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};
