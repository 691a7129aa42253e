#pragma once
// A queue whose tasks start in order but run side by side on the pool's
// workers. The global queues are concurrent queues that live for the process.

#include "platform/dispatch/DispatchQueue.h"

namespace platform::detail {

class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue(std::string label, QoS qos) : DispatchQueue(std::move(label), qos, false) {}
    void async(Task task) override;
};

}  // namespace platform::detail
