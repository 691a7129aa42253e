#include "platform/power/PowerMessagePort.h"

namespace platform::power {

void PowerMessagePort::run(const Handler& handler) {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [this] { return closed_ || !messages_.empty(); });
        if (closed_) return;
        PowerMessage message = messages_.front();
        messages_.pop_front();
        // The handler answers through the service, which may queue further
        // messages on this port: never call it under the port's lock.
        lock.unlock();
        handler(message);
        lock.lock();
    }
}

void PowerMessagePort::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        messages_.clear();
    }
    arrived_.notify_all();
}

bool PowerMessagePort::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void PowerMessagePort::push(const PowerMessage& message) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        messages_.push_back(message);
    }
    arrived_.notify_one();
}

}  // namespace platform::power
