// Auto-advance under the manual clock: the start delay, a cancel at any
// point being final, a configuration already asking when the delay ends, and
// one that arrives later.

#include "management/AutoAdvanceManager.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeCloudConfigurationManager.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// Drives an AutoAdvanceManager by hand: a ManualClock stands in for real time, a fake
// configuration gives the answer to shouldAutoAdvance, and a counter tells how often the begin
// block ran. Time moves through pass(), which also drains the manager's serial queue and then the
// main queue, while configurationArrives() changes the answer and announces it. Each test looks at
// both the manager's own answer and whether a block was really called, since the two could
// disagree.
class AutoAdvanceManagerTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the manager exists before the clock is
    // installed; delays are started only later, from the test bodies.
    AutoAdvanceManagerTest() { platform::Clock::install(clock); }
    ~AutoAdvanceManagerTest() override { platform::Clock::install(nullptr); }

    void start(double seconds) {
        manager->startAutoAdvanceAfterDelay(seconds, [this] { ++begun; }, platform::DispatchQueue::main());
    }
    // Moves the clock, lets the manager's queue finish what became due, then
    // the main queue.
    void pass(platform::Duration d) {
        platform::RunLoop::main().runFor(d);
        // An empty sync on a serial queue returns only after the blocks queued before it. Draining
        // the main queue first could miss a begin block that this queue posts there.
        queue->sync([] {});
        platform::RunLoop::main().runUntilIdle();
    }
    void configurationArrives(bool asksForAutoAdvance) {
        // The answer is set before the post, because an observer may ask for it as soon as it is
        // notified.
        configuration->answers.set("shouldAutoAdvance", asksForAutoAdvance);
        platform::NotificationCenter::defaultCenter().post(
            CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived);
        platform::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<fakes::FakeCloudConfigurationManager> configuration =
        std::make_shared<fakes::FakeCloudConfigurationManager>();
    platform::QueuePtr queue = platform::DispatchQueue::makeSerial("AutoAdvanceManager.queue");
    // Uses `configuration` and `queue`, so it has to stay declared after both.
    std::shared_ptr<AutoAdvanceManager> manager = AutoAdvanceManager::make(configuration, queue);
    std::atomic<int> begun{0};
};

TEST_F(AutoAdvanceManagerTest, AConfigurationAskingForItBeginsAtTheEndOfTheDelay) {
    configuration->answers.set("shouldAutoAdvance", true);
    start(60);
    // One second short of the 60: the configuration already asks, yet nothing may begin.
    pass(59s);
    EXPECT_FALSE(manager->shouldAutoAdvance());
    EXPECT_EQ(begun, 0);
    pass(1s);
    EXPECT_TRUE(manager->shouldAutoAdvance());
    EXPECT_EQ(begun, 1);
    configurationArrives(true);
    EXPECT_EQ(begun, 1) << "the block runs once";
}

TEST_F(AutoAdvanceManagerTest, ACancelIsFinal) {
    configuration->answers.set("shouldAutoAdvance", true);
    start(10);
    pass(5s);
    manager->cancelAutoAdvance();
    pass(10s);
    EXPECT_FALSE(manager->shouldAutoAdvance());
    // A new start on the cancelled manager, its full delay and a late configuration together must
    // not revive it.
    start(10);
    pass(20s);
    configurationArrives(true);
    EXPECT_FALSE(manager->shouldAutoAdvance());
    EXPECT_EQ(begun, 0);
}

TEST_F(AutoAdvanceManagerTest, ALateConfigurationBeginsOnItsArrivalOnce) {
    start(40);
    pass(40s);
    EXPECT_FALSE(manager->shouldAutoAdvance()) << "waiting for the configuration";
    configurationArrives(false);
    EXPECT_FALSE(manager->shouldAutoAdvance());
    configurationArrives(true);
    EXPECT_TRUE(manager->shouldAutoAdvance());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(begun, 1);
    configurationArrives(true);
    EXPECT_EQ(begun, 1);
    // Any press of a button ends it for good.
    manager->cancelAutoAdvance();
    EXPECT_FALSE(manager->shouldAutoAdvance());
}

TEST_F(AutoAdvanceManagerTest, ASecondStartReplacesTheTimerAndANilQueueUsesTheBackground) {
    configuration->answers.set("shouldAutoAdvance", true);
    start(60);
    std::atomic<bool> ranInBackground{false};
    manager->startAutoAdvanceAfterDelay(10, [&] { ranInBackground = !platform::RunLoop::isMainThread(); }, nullptr);
    pass(10s);
    EXPECT_TRUE(manager->shouldAutoAdvance());
    // The block runs on a background queue that pass() does not drain, so its result has to be
    // waited for.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return ranInBackground.load(); }));
    // 70 seconds have now passed in all, so the first 60-second timer would have fired if it still
    // existed.
    pass(60s);
    EXPECT_EQ(begun, 0) << "the first timer was replaced";
}

}  // namespace
