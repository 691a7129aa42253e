#pragma once
// The main queue: a serial queue whose tasks the main thread's RunLoop runs.

#include "platform/dispatch/DispatchQueue.h"

namespace platform::detail {

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main", QoS::UserInteractive, true) {}
    void async(Task task) override;
};

}  // namespace platform::detail
