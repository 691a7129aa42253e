#pragma once
// The machine's location setting in memory: a switch answers at once, or is
// kept until the test lets it go; `refuses` keeps the state whatever is
// asked, as a location service that will not switch.

#include "platform/location/LocationSetting.h"

#include <deque>
#include <functional>
#include <mutex>

class FakeLocationSetting : public platform::location::LocationSetting {
public:
    bool state = false;
    bool refuses = false;
    // The client's bound ran out (or the service is gone): an error, no change.
    bool timesOut = false;
    bool holdReplies = false;
    int requests = 0;

    bool enabled() const override {
        std::lock_guard lock(mutex_);
        return state;
    }
    void setEnabled(bool wanted, Reply reply) override {
        std::unique_lock lock(mutex_);
        ++requests;
        auto answer = [this, wanted, reply = std::move(reply)] {
            if (timesOut) {
                reply(std::nullopt, platform::Error("corvane.platform", 1));
                return;
            }
            {
                std::lock_guard inner(mutex_);
                if (!refuses) state = wanted;
            }
            reply(enabled(), std::nullopt);
        };
        if (holdReplies) {
            held_.push_back(std::move(answer));
            return;
        }
        lock.unlock();
        answer();
    }
    void releaseHeld() {
        std::deque<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& answer : held) answer();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> held_;
};
