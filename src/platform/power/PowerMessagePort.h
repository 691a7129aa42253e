#pragma once
// The notification port of one registration for system power messages: the
// service queues messages here from any thread, and the client's thread
// delivers them by running the port as its event loop.
//
// run() is called by one thread at a time. Messages queued before run() are
// kept and delivered once it runs. close() ends run() after the message being
// delivered; messages still queued then are dropped.

#include "platform/power/PowerMessage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::power {

class PowerMessagePort {
public:
    using Handler = std::function<void(const PowerMessage&)>;

    PowerMessagePort() = default;
    PowerMessagePort(const PowerMessagePort&) = delete;
    PowerMessagePort& operator=(const PowerMessagePort&) = delete;

    // Delivers each message to `handler` on the calling thread, in the order
    // they were queued, until close(). Returns at once on a closed port.
    void run(const Handler& handler);
    void close();
    bool isClosed() const;

    // Queues a message (the service's side). Ignored once closed.
    void push(const PowerMessage& message);

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<PowerMessage> messages_;
    bool closed_ = false;
};

}  // namespace platform::power
