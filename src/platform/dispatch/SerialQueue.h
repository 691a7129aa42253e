#pragma once
// A queue that runs one task at a time, in the order they were queued, on
// whichever pool worker is free. While it has work it holds itself alive.

#include "platform/dispatch/DispatchQueue.h"

#include <deque>
#include <mutex>

namespace platform::detail {

class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, QoS qos) : DispatchQueue(std::move(label), qos, true) {}
    void async(Task task) override;

private:
    void drain();

    std::mutex mutex_;
    std::deque<Task> tasks_;
    // A drain is queued on the pool or running; only one ever is.
    bool draining_ = false;
};

}  // namespace platform::detail
