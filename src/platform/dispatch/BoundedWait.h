#pragma once
// A wait for an answer from another thread or process that gives up after a
// bound of the process clock, so that a test moves a manual clock instead of
// waiting the bound out. The bound starts when the wait is made, before the
// request whose answer signals it; signal() may come from any thread, before
// or after wait(), and any number of times. Whichever comes first, the answer
// or the end of the bound, decides; the other changes nothing.
//
//   auto answered = BoundedWait::make(std::chrono::minutes(2));
//   service.ask([answered](...) { ...; answered->signal(); });
//   if (!answered->wait()) log("timed out");
//
// An answer that must not act after the waiter gave up claims the wait
// first, acts only when the claim succeeds, then signals:
//
//   service.ask([answered](Value v) {
//       if (answered->claim()) keep(v);
//       answered->signal();
//   });

#include "platform/dispatch/Clock.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

class DelayedCall;

class BoundedWait : public std::enable_shared_from_this<BoundedWait> {
    struct Token {};

public:
    static std::shared_ptr<BoundedWait> make(Duration bound);
    explicit BoundedWait(Token) {}

    // Stops the bound for an answer on its way: true for the first claim
    // made before the bound ran out; wait() then returns true once signal()
    // has been called.
    bool claim();
    void signal();
    // Blocks until signalled or the bound has passed; true when the answer
    // came first. Later calls answer the same at once. On the main thread, a
    // wait that must block runs the ready work of SpareTime meanwhile.
    bool wait();

private:
    enum class State { Waiting, Claimed, Signalled, Expired };
    void expire();

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Waiting;
    std::shared_ptr<DelayedCall> expiry_;
};

}  // namespace platform
