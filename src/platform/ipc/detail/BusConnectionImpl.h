#pragma once
// The inside of BusConnection: the sd-bus connection and its loop.
//
// Reading the connection is a role (ReadingRole): the loop thread
// takes it for each turn (tasks, then everything received) and gives it up
// while it waits in poll(). A thread making a synchronous call may take the
// role itself (readUntil) and read its own reply, instead of handing the call
// to the loop thread and waiting for it to hand the reply back. Whatever ran
// only on the loop thread before runs only under the role now.

#include <sdbus-c++/IConnection.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::ipc::detail {

// Who reads the connection: nobody, the loop thread (for one short turn), or
// one synchronous caller (until its outcome). A caller never waits behind
// another caller, whose call may take long: it lets that one read for it.
class ReadingRole {
public:
    void takeForLoop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holder_ == Holder::Nobody; });
        holder_ = Holder::Loop;
    }
    // False when another caller holds it.
    bool takeForCaller() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holder_ != Holder::Loop; });
        if (holder_ == Holder::Caller)
            return false;
        holder_ = Holder::Caller;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holder_ = Holder::Nobody;
        }
        changed_.notify_all();
    }

private:
    enum class Holder { Nobody, Loop, Caller };
    std::mutex mutex_;
    std::condition_variable changed_;
    Holder holder_ = Holder::Nobody;
};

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
    // On the thread that holds the reading role, or on the loop thread.
    bool isLoopThread() const {
        const auto self = std::this_thread::get_id();
        return self == readerThreadId_.load() || self == loopThreadId_.load();
    }
    void wake();

    enum class ReadResult {
        Done,         // done() answered true
        GaveUp,       // begin() ran; the deadline passed, or the connection is stopping or was dropped
        NotReading,   // begin() did not run: another caller reads, or the loop no longer runs
    };
    // Takes the reading role on the calling thread, runs `begin` (which sends),
    // then runs queued loop tasks and dispatches what is received until
    // `done()` answers true (`doneFd` becomes readable when it may have), the
    // deadline passes, or the connection stops. A caller that is not Done
    // waits for its outcome by other means.
    ReadResult readUntil(const std::function<void()>& begin, int doneFd, const std::function<bool()>& done,
                         std::chrono::steady_clock::time_point deadline);

private:
    void loop();
    // Runs the queued loop tasks; false when there were none.
    bool runTasks();
    void drainWake();
    // Under the role: tasks and what is received until done, the deadline, or a stop.
    ReadResult readWhileHolding(int doneFd, const std::function<bool()>& done,
                                std::chrono::steady_clock::time_point deadline);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::string uniqueName_;
    int wakeFd_ = -1;
    std::atomic<bool> open_{true};
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> loopThreadId_{};
    std::atomic<std::thread::id> readerThreadId_{};
    std::atomic<bool> started_{false};
    ReadingRole role_;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool loopEnded_ = false;
    std::function<void()> closedHandler_;
};

}  // namespace platform::ipc::detail
