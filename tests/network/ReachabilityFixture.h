/*
 * Drives the reachability watcher without a network and without real time. makeWatcher() gives the
 * watcher a factory for the fake target; fire() then sends flags through the queue the watcher
 * scheduled, and the notifications that follow reach observers that record their names under a
 * mutex. waitForNotifications() pumps the main run loop until enough have arrived. A test has to
 * make the watcher before it fires, since the target, its callback and its queue come from that
 * step.
 */
#pragma once
// A manual clock, a fresh root, a notification centre of the test's own and a
// reachability target the test fires by hand, for the reachability watcher.

#include "network/InternetReachabilityWatcher.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/TimerScheduler.h"
#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace network_test {

using namespace std::chrono_literals;
using platform::reachability::ReachabilityFlags;

// The constructor flag is what scheduleOn() answers, so passing false plays a target that cannot
// be scheduled.
class FakeReachabilityTarget final : public platform::reachability::ReachabilityTarget {
public:
    explicit FakeReachabilityTarget(bool schedules) : schedules_(schedules) {}
    void setCallback(Callback callback) override { callback_ = std::move(callback); }
    bool scheduleOn(platform::QueuePtr queue) override {
        queue_ = std::move(queue);
        return schedules_;
    }
    // Delivers flags as the platform does: on the scheduled queue.
    void fire(ReachabilityFlags flags) {
        // Callback and flags are copied into the block, so replacing the callback later does not
        // alter a delivery already queued. The queue must have been set by scheduleOn() before
        // this runs.
        queue_->async([callback = callback_, flags] { callback(flags); });
    }

private:
    bool schedules_;
    Callback callback_;
    platform::QueuePtr queue_;
};

class ReachabilityFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // Installed before the test body makes a watcher, so its timers land on the manual clock
        // from the start.
        platform::Clock::install(clock);
        for (const char* name : {network::kNetworkingManagerInternetReachableNotification,
                                 network::kNetworkingManagerInternetUnreachableNotification}) {
            tokens.push_back(center.addObserver(name, nullptr, [this](const platform::Notification& n) {
                // Guards the list against a test that reads it while a notification is being
                // delivered on another thread.
                std::lock_guard lock(mutex);
                posted.push_back(n.name);
            }));
        }
    }
    void TearDown() override {
        // The watcher goes first; then blocks still queued on the main loop run while the
        // fixture's members exist, and only then is the manual clock taken away.
        watcher.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::install(nullptr);
    }

    network::InternetReachabilityWatcher& makeWatcher(bool schedules = true) {
        network::InternetReachabilityWatcher::Options options;
        options.center = &center;
        options.makeTarget = [this, schedules](const std::string&) {
            target = std::make_shared<FakeReachabilityTarget>(schedules);
            ++targetsMade;  // after the target, so a reader that saw the count sees the target
            return target;
        };
        watcher = std::make_unique<network::InternetReachabilityWatcher>(options);
        return *watcher;
    }

    std::vector<std::string> notifications() const {
        std::lock_guard lock(mutex);
        return posted;
    }
    // Counts everything since the test began, so waiting for a second change means passing 2, not
    // 1.
    bool waitForNotifications(std::size_t count) const {
        return testing_support::pumpUntil([&] { return notifications().size() >= count; });
    }
    long elapsedSeconds() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // Initialised from the clock, so it has to stay declared after it.
    platform::TimePoint start = clock->now();
    testing_support::TempRoot root;
    platform::log::Capture log;
    platform::NotificationCenter center;
    std::vector<platform::NotificationToken> tokens;
    mutable std::mutex mutex;
    std::vector<std::string> posted;
    std::atomic<int> targetsMade{0};
    std::shared_ptr<FakeReachabilityTarget> target;
    // Declared last and therefore destroyed first, before the centre and the target it was given.
    std::unique_ptr<network::InternetReachabilityWatcher> watcher;
};

}  // namespace network_test
