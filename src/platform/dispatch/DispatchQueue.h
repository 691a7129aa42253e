#pragma once
// Serial and concurrent work queues with a label and a quality-of-service
// class, the main queue (drained by the main thread's RunLoop) and the global
// concurrent queues.
//
// Every queue but the main one runs on one shared pool of worker threads;
// the class is a label only. A queue with work pending keeps itself alive, so
// dropping the last pointer to it does not lose its tasks. The main queue, the
// global queues and the pool are never destroyed: work may be queued from any
// thread until the process ends. At exit the pool stops starting tasks; one
// already running finishes on its own.

#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform {

enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

class DelayedCall;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Task = std::function<void()>;

    virtual ~DispatchQueue() = default;

    static std::shared_ptr<DispatchQueue> makeSerial(std::string label, QoS qos = QoS::Default);
    static std::shared_ptr<DispatchQueue> makeConcurrent(std::string label, QoS qos = QoS::Default);
    // The queue the main thread's run loop drains.
    static std::shared_ptr<DispatchQueue> main();
    // The shared concurrent queue of a class.
    static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::Default);
    // The queue whose task is running on this thread; on the main thread
    // outside any other queue's task, the main queue; otherwise nullptr.
    static std::shared_ptr<DispatchQueue> current();

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }
    bool isSerial() const { return serial_; }
    bool isMain() const;

    virtual void async(Task task) = 0;
    // Runs the task on this queue and waits for it. On a serial queue from a
    // task of the same queue (or from a task that queue is itself waiting for
    // in sync()) this is a deadlock and fails a debug assertion.
    void sync(const Task& task);
    // Runs the task on this queue once `delay` has passed on the process clock.
    // The returned handle cancels it; dropping the handle does not.
    std::shared_ptr<DelayedCall> asyncAfter(Duration delay, Task task);

protected:
    DispatchQueue(std::string label, QoS qos, bool serial)
        : label_(std::move(label)), qos_(qos), serial_(serial) {}

private:
    std::string label_;
    QoS qos_;
    bool serial_;
};

using QueuePtr = std::shared_ptr<DispatchQueue>;

}  // namespace platform
