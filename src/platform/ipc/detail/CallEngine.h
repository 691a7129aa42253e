#pragma once
// Sends calls and guarantees that each gets exactly one outcome: its reply or
// one error, also when its service dies, its connection drops, or the reply
// cannot be read. Every pending call is kept in one table; whichever event
// finishes a call first takes it out of the table, and any later event for it
// finds nothing and does nothing.
//
// Outcomes of asynchronous calls run on the reply queue (a call that asked
// for it gets its reply on the loop thread); a synchronous call's outcome is
// handed to the thread that waits for it.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/Call.h"

#include <sdbus-c++/IProxy.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace platform::ipc::detail {

using Outcome = std::variant<Arguments, Error>;

struct Target {
    std::string destination;
    std::string objectPath;
    std::string interfaceName;
};

// Where a synchronous caller waits for its outcome: on the condition, or,
// while it reads the connection itself, on fd() (readable once delivered).
class SyncWaiter {
public:
    SyncWaiter();
    ~SyncWaiter();
    SyncWaiter(const SyncWaiter&) = delete;
    SyncWaiter& operator=(const SyncWaiter&) = delete;

    void deliver(Outcome outcome);
    bool delivered();
    int fd() const { return fd_; }
    // The outcome, or nothing when `bound` passed first.
    std::optional<Outcome> waitFor(std::chrono::steady_clock::duration bound);

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Outcome> outcome_;
};

class CallEngine {
public:
    CallEngine(BusConnection& bus, QueuePtr replyQueue);
    ~CallEngine();

    // Registers a call. `waiter` is set for a synchronous call.
    std::uint64_t add(ReplyHandler onReply, ErrorHandler onError, std::vector<WireType> replyTypes,
                      std::shared_ptr<SyncWaiter> waiter = nullptr, std::vector<std::string> replySecretKeys = {},
                      bool answerOnLoop = false);
    // Sends a registered call (on the loop thread) or finishes it with the
    // error of why it cannot be sent.
    void transmit(std::uint64_t id, Target target, Call call);
    // Finishes a call; nothing when it has already finished.
    void finish(std::uint64_t id, Outcome outcome);
    // Finishes every call sent to `destination` with `error` (the destination
    // left the bus).
    void failDestination(const std::string& destination, const Error& error);
    // Finishes every pending call with `error`.
    void failAll(const Error& error);
    std::size_t pendingCount() const;

    // Loop thread only: forgets the proxies of a destination that left.
    void dropDestination(const std::string& destination);

private:
    struct Pending {
        ReplyHandler onReply;
        ErrorHandler onError;
        std::vector<WireType> replyTypes;
        std::shared_ptr<SyncWaiter> waiter;
        std::string destination;  // empty until sent
        std::vector<std::string> replySecretKeys;
        bool answerOnLoop = false;
    };

    void sendOnLoop(std::uint64_t id, const Target& target, const Call& call);
    sdbus::IProxy& proxyFor(const Target& target);
    void deliver(Pending pending, Outcome outcome);

    BusConnection& bus_;
    QueuePtr replyQueue_;
    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, Pending> pending_;
    // Loop thread only.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<sdbus::IProxy>> proxies_;
};

}  // namespace platform::ipc::detail
