// The in-process notification centre: who is told, where, in which order, and
// that a removed observer is never told again.

#include "platform/notify/NotificationCenter.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::DispatchQueue;
using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationToken;
using platform::RunLoop;
using platform::Value;

class NotificationCenterTest : public ::testing::Test {
protected:
    // Touches the main run loop from the test's own thread, so its first use cannot fall to one of
    // the threads the tests start.
    void SetUp() override { RunLoop::main(); }
    // Runs deliveries still queued while `log` and the centre exist; observer blocks hold
    // references to members, which are destroyed after this.
    void TearDown() override { RunLoop::main().runUntilIdle(); }

    NotificationCenter center;
    std::vector<std::string> log;
    int sleepObject = 0;  // stands in for a posting object; only its address matters
    int otherObject = 0;
};

TEST_F(NotificationCenterTest, ObserverWithoutQueueIsToldOnThePostingThreadBeforePostReturns) {
    std::thread::id toldOn;
    Notification got;
    // With three arguments the null is the queue, meaning no queue: the block runs inside `post`.
    // The token must be kept in a variable, since the observation ends with it.
    auto token = center.addObserver("HXSleep_SystemWillSleep_Notification", nullptr, [&](const Notification& n) {
        toldOn = std::this_thread::get_id();
        got = n;
    });
    std::thread::id postedOn;
    std::thread([&] {
        postedOn = std::this_thread::get_id();
        center.post("HXSleep_SystemWillSleep_Notification", &sleepObject,
                    Value::dictionary({{"reason", Value("lid closed")}}));
        // Checked inside the thread, straight after `post`, to show the block has already run by
        // then. The join below makes the remaining reads from the test's thread safe.
        EXPECT_EQ(got.name, "HXSleep_SystemWillSleep_Notification");
    }).join();
    EXPECT_EQ(toldOn, postedOn);
    EXPECT_EQ(got.sender, &sleepObject);
    ASSERT_NE(got.userInfo.find("reason"), nullptr);
    EXPECT_EQ(*got.userInfo.find("reason")->stringValue(), "lid closed");
}

TEST_F(NotificationCenterTest, OnlyObserversOfTheNameAndSenderAreToldInTheOrderAdded) {
    auto any = center.addObserver("changed", nullptr, [&](const Notification&) { log.push_back("any sender"); });
    // The four-argument form puts a sender before the queue, and the sender is matched by address.
    auto mine = center.addObserver("changed", &sleepObject, nullptr,
                                   [&](const Notification&) { log.push_back("from sleep object"); });
    auto other = center.addObserver("other", nullptr, [&](const Notification&) { log.push_back("other name"); });

    center.post("changed", &sleepObject);
    EXPECT_EQ(log, (std::vector<std::string>{"any sender", "from sleep object"}));
    log.clear();
    // Another sender and no sender at all: the observer tied to `sleepObject` hears neither, while
    // the one without a sender hears both.
    center.post("changed", &otherObject);
    center.post("changed");
    EXPECT_EQ(log, (std::vector<std::string>{"any sender", "any sender"}));
}

TEST_F(NotificationCenterTest, ObserverWithAQueueIsToldThere) {
    bool onMain = false;
    auto token = center.addObserver("kNetworkingManagerInternetReachableNotification", DispatchQueue::main(),
                                    [&](const Notification& n) {
                                        onMain = RunLoop::isMainThread();
                                        log.push_back(n.name);
                                    });
    // After the join `post` has returned, so an empty log means the delivery is waiting on the
    // main queue. It runs when the loop is drained on this thread, which is why the log needs no
    // lock.
    std::thread([&] { center.post("kNetworkingManagerInternetReachableNotification"); }).join();
    EXPECT_TRUE(log.empty()) << "queued, not told on the posting thread";
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"kNetworkingManagerInternetReachableNotification"}));
    EXPECT_TRUE(onMain);

    auto queue = DispatchQueue::makeSerial("test.observer");
    std::shared_ptr<DispatchQueue> toldOn;
    auto onQueue = center.addObserver("ready", queue, [&](const Notification&) { toldOn = DispatchQueue::current(); });
    center.post("ready");
    // The queue is serial, so this empty block runs after the delivery queued before it. When
    // `sync` returns, `toldOn` has been set and no sleep is needed.
    queue->sync([] {});
    EXPECT_EQ(toldOn, queue);
}

TEST_F(NotificationCenterTest, DroppingOrResettingTheTokenEndsTheObservation) {
    auto kept = center.addObserver("n", nullptr, [&](const Notification&) { log.push_back("kept"); });
    {
        auto dropped = center.addObserver("n", nullptr, [&](const Notification&) { log.push_back("dropped"); });
    }
    auto reset = center.addObserver("n", nullptr, [&](const Notification&) { log.push_back("reset"); });
    EXPECT_TRUE(reset);
    // An explicit reset ends the observation just as leaving the scope did for `dropped`, and the
    // token then tests false.
    reset.reset();
    EXPECT_FALSE(reset);

    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

TEST_F(NotificationCenterTest, MovedTokenKeepsTheObservation) {
    NotificationToken held;
    {
        auto token = center.addObserver("n", nullptr, [&](const Notification&) { log.push_back("told"); });
        // The moved-from token is destroyed at the closing brace, and that must not end the
        // observation `held` now owns.
        held = std::move(token);
    }
    center.post("n");
    std::vector<NotificationToken> tokens;
    tokens.push_back(std::move(held));
    center.post("n");
    // Destroying the vector's token ends the observation, so three posts leave two entries.
    tokens.clear();
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"told", "told"}));
}

TEST_F(NotificationCenterTest, DeliveryQueuedBeforeRemovalDoesNothing) {
    auto token = center.addObserver("n", DispatchQueue::main(), [&](const Notification&) { log.push_back("told"); });
    center.post("n");
    // The delivery is already queued, so removal has to be noticed when it runs, not just when the
    // notice is posted.
    token.reset();  // the pane went away before the main queue ran
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfAndOthersAndPostWhileBeingTold) {
    // Declared ahead of `first` so that the block can capture it before it holds anything. Both
    // tokens are captured by reference and used when the block runs, after they have been
    // assigned.
    NotificationToken second;
    NotificationToken first = center.addObserver("n", nullptr, [&](const Notification&) {
        log.push_back("first");
        first.reset();
        second.reset();
        // Posting from inside a block would deadlock if the centre held a plain lock while telling
        // observers.
        center.post("nested");
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { log.push_back("second"); });
    auto nested = center.addObserver("nested", nullptr, [&](const Notification&) { log.push_back("nested"); });

    // `second` matched this post but is removed before its turn, so it is not told. The log gets
    // "first" and "nested"; the next post finds no observer of "n" left and adds nothing.
    center.post("n");
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "nested"}));
}

TEST_F(NotificationCenterTest, TokenMayOutliveItsCentre) {
    NotificationToken token;
    {
        NotificationCenter local;
        token = local.addObserver("n", nullptr, [](const Notification&) {});
    }
    // The centre is already destroyed here, so the reset must not reach into it; the token still
    // ends up empty.
    token.reset();
    EXPECT_FALSE(token);
}

TEST(DefaultNotificationCenterTest, IsOneCentreForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int told = 0;
    // This centre outlives the test, so the token matters: it ends the observation before `told`,
    // which the block refers to, goes out of scope.
    auto token = NotificationCenter::defaultCenter().addObserver("HXSleep_SystemWakingUp_Notification", nullptr,
                                                                  [&](const Notification&) { ++told; });
    NotificationCenter::defaultCenter().post("HXSleep_SystemWakingUp_Notification");
    EXPECT_EQ(told, 1);
}

}  // namespace
