#pragma once
// Auto-advance: on while `active`; cancelling turns it off. A scheduled
// auto-advance is recorded ("startAutoAdvanceAfterDelay 60") and kept until
// the test fires it (fire(): the block runs on its queue while auto-advance
// is on) or a cancel forgets it; the fake keeps no timer of its own.

#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace fakes {

class FakeAutoAdvanceManager : public AutoAdvanceManagerProtocol, public Fake {
public:
    std::atomic<bool> active{false};
    int cancels() const { return static_cast<int>(calls.countOperation("cancelAutoAdvance")); }

    void cancelAutoAdvance() override {
        record("cancelAutoAdvance");
        active = false;
        std::lock_guard lock(mutex_);
        pending_.reset();
    }
    bool shouldAutoAdvance() const override { return active.load(); }
    void startAutoAdvanceAfterDelay(double seconds, std::function<void()> beginAutoAdvance,
                                    platform::QueuePtr queue) override {
        record(fmt::format("startAutoAdvanceAfterDelay {}", seconds));
        std::lock_guard lock(mutex_);
        pending_ = Pending{seconds, std::move(beginAutoAdvance), std::move(queue)};
    }

    // The delay of the auto-advance kept now, if any.
    std::optional<double> pendingDelay() const {
        std::lock_guard lock(mutex_);
        return pending_ ? std::optional<double>(pending_->seconds) : std::nullopt;
    }
    // The delay has passed: the kept block goes to its queue when
    // auto-advance is on. Answers whether it went.
    bool fire() {
        std::optional<Pending> due;
        {
            std::lock_guard lock(mutex_);
            due = std::move(pending_);
            pending_.reset();
        }
        if (!due || !active.load()) return false;
        if (due->queue) due->queue->async(std::move(due->block));
        else due->block();
        return true;
    }

private:
    struct Pending {
        double seconds = 0;
        std::function<void()> block;
        platform::QueuePtr queue;
    };
    mutable std::mutex mutex_;
    std::optional<Pending> pending_;
};

}  // namespace fakes
