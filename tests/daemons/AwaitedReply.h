#pragma once
// One reply of a real process, waited for with a bound.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace daemons_testing {

template <typename T>
class AwaitedReply {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        ready_.notify_all();
    }
    // Nothing when no reply came within the bound.
    std::optional<T> wait(std::chrono::seconds bound = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, bound, [this] { return value_.has_value(); });
        return std::move(value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

}  // namespace daemons_testing
