#pragma once
// The inside of BusConnection: the sd-bus connection and its loop.

#include <sdbus-c++/IConnection.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::ipc::detail {

class BusConnectionImpl {
public:
    explicit BusConnectionImpl(std::unique_ptr<sdbus::IConnection> connection);
    ~BusConnectionImpl();

    sdbus::IConnection& connection() { return *connection_; }
    const std::string& uniqueName() const { return uniqueName_; }
    bool isOpen() const { return open_.load(); }

    void start();
    void close();
    void setClosedHandler(std::function<void()> handler);
    void runOnLoop(std::function<void()> task);
    bool isLoopThread() const { return std::this_thread::get_id() == loopThreadId_.load(); }
    void wake();

private:
    void loop();
    // Runs the queued loop tasks; false when there were none.
    bool runTasks();
    void drainWake();

    std::unique_ptr<sdbus::IConnection> connection_;
    std::string uniqueName_;
    int wakeFd_ = -1;
    std::atomic<bool> open_{true};
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> loopThreadId_{};
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool loopEnded_ = false;
    std::function<void()> closedHandler_;
};

}  // namespace platform::ipc::detail
