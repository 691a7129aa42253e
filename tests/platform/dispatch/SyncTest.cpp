// Groups, semaphores, once-guards and the exactly-once check of completion
// handlers. Time-outs here are short real waits for threads nobody signals.

#include "ManualTime.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dispatch_test {
namespace {

using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::Once;
using platform::RunLoop;

// Groups, semaphores and Once are driven from several threads or with short real time-outs, and
// the tests check what came through. A group balances enter() against leave() and puts its
// notifications on a queue, so the main run loop has to be drained before they show. A semaphore
// holds a count that waits use up, Once keeps the first value computed, and the copies of an
// onceOnly() handler share one record of the call. The death tests cover misuse and are skipped
// when NDEBUG is defined.
TEST(DispatchGroupTest, NotifyRunsOnItsQueueOnceEveryMemberLeft) {
    RunLoop::main();
    DispatchGroup group;
    std::vector<std::string> log;
    constexpr int kMembers = 3;
    for (int i = 0; i < kMembers; ++i)
        group.enter();
    group.notify(DispatchQueue::main(), [&] { log.push_back("all done"); });
    // A null queue stands for the main queue, so both notifications land there and run in the
    // order they were added.
    group.notify(nullptr, [&] { log.push_back("main by default"); });

    std::vector<std::thread> members;
    for (int i = 0; i < kMembers; ++i)
        members.emplace_back([&] { group.leave(); });
    for (auto& t : members)
        t.join();
    EXPECT_TRUE(log.empty()) << "notifications are queued, not run by leave()";
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"all done", "main by default"}));
}

TEST(DispatchGroupTest, NotifyOnAnEmptyGroupIsQueuedAtOnceAndTheGroupCanBeReused) {
    DispatchGroup group;
    int ran = 0;
    group.notify(DispatchQueue::main(), [&] { ++ran; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, 1);

    // The group is back at zero and can start a new round: this notification waits for the leave()
    // below and brings the count to 2.
    group.enter();
    group.notify(DispatchQueue::main(), [&] { ++ran; });
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, 2);
}

TEST(DispatchGroupTest, WaitReturnsWhenWorkOnOtherThreadsEnded) {
    DispatchGroup group;
    std::atomic<int> done{0};
    auto queue = DispatchQueue::makeConcurrent("test.group");
    for (int i = 0; i < 8; ++i) {
        group.enter();
        queue->async([&] {
            // Counted before leave(), so all 8 increments have happened once wait() returns.
            ++done;
            group.leave();
        });
    }
    group.wait();
    EXPECT_EQ(done, 8);
    // A zero time-out only polls: true means that the group is already empty.
    EXPECT_TRUE(group.waitFor(std::chrono::milliseconds(0)));
}

TEST(DispatchGroupTest, WaitForTimesOutWhileAMemberIsStillIn) {
    DispatchGroup group;
    group.enter();
    EXPECT_FALSE(group.waitFor(std::chrono::milliseconds(20)));
    group.leave();
    EXPECT_TRUE(group.waitFor(std::chrono::milliseconds(20)));
}

TEST(DispatchSemaphoreTest, WaitForTimesOutWhenNobodySignals) {
    DispatchSemaphore semaphore;
    EXPECT_FALSE(semaphore.waitFor(std::chrono::milliseconds(20)));
}

TEST(DispatchSemaphoreTest, InitialValueLetsThatManyWaitersThrough) {
    DispatchSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.waitFor(std::chrono::milliseconds(0)));
    // The poll above took the count from 2 to 1 and this wait takes it to 0, so it does not block
    // and the next poll fails.
    semaphore.wait();
    EXPECT_FALSE(semaphore.waitFor(std::chrono::milliseconds(0)));
}

TEST(DispatchSemaphoreTest, SignalFromAQueueReleasesAWaiterOnce) {
    DispatchSemaphore semaphore;
    int answer = 0;
    DispatchQueue::global()->async([&] {
        // Written before signal() and read after a successful wait, so the semaphore orders the
        // two accesses to this plain int.
        answer = 42;
        semaphore.signal();
    });
    ASSERT_TRUE(semaphore.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(answer, 42);
    EXPECT_FALSE(semaphore.waitFor(std::chrono::milliseconds(0)));
}

TEST(DispatchSemaphoreTest, WaitsWrittenAsForeverAreJustLongWaits) {
    DispatchSemaphore semaphore;
    DispatchGroup group;
    group.enter();
    DispatchQueue::global()->async([&] {
        semaphore.signal();
        group.leave();
    });
    // Adding the longest duration to the current time could overflow into a deadline in the past,
    // and the wait would then return false at once instead of waiting for the signal.
    EXPECT_TRUE(semaphore.waitFor(platform::Duration::max()));
    EXPECT_TRUE(group.waitFor(platform::Duration::max()));
}

TEST(OnceTest, ConcurrentCallersAllGetTheOneAnswer) {
    constexpr int kThreads = 16;
    Once<std::string> once;
    std::atomic<int> computed{0};
    std::atomic<int> arrived{0};
    std::vector<std::string> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Raised before get(), so the computing thread can see that the others have come even
            // though they are held up inside get().
            ++arrived;
            answers[i] = once.get([&] {
                ++computed;
                // Keep the others waiting inside get() until all have come.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                // The five-second limit ends the wait if a thread does not arrive, so the test
                // cannot hang here.
                while (arrived < kThreads && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                return std::string("answer");
            });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(answers, std::vector<std::string>(kThreads, "answer"));
    // The stored value is returned and this second callable is not used.
    EXPECT_EQ(once.get([] { return std::string("other"); }), "answer");
}

TEST(OnceTest, AFailedComputationIsTriedAgain) {
    Once<int> once;
    // The exception passes through get() and leaves no value stored, so the next callable is run
    // and its 7 is kept.
    EXPECT_THROW(once.get([]() -> int { throw std::runtime_error("not yet"); }), std::runtime_error);
    EXPECT_EQ(once.get([] { return 7; }), 7);
}

TEST(OnceOnlyTest, PassesArgumentsThroughAndKeepsEmptyHandlersEmpty) {
    std::string got;
    auto handler = platform::onceOnly([&](bool ok, const std::string& why) { got = (ok ? "yes " : "no ") + why; },
                                      "completion");
    auto copy = handler;
    copy(true, "fine");
    EXPECT_EQ(got, "yes fine");

    std::function<void(int)> none;
    // An empty handler must stay empty when wrapped, or callers that test for a handler would take
    // it for a real one.
    EXPECT_FALSE(platform::onceOnly(none, "empty"));
}

class OnceOnlyDeathTest : public ::testing::Test {
protected:
    // A skip raised in SetUp() keeps the test body from running at all.
    void SetUp() override {
#ifdef NDEBUG
        GTEST_SKIP() << "a debug-build assertion";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// The first call goes through the copy and the second through the original, so the abort shows
// that the record is shared and not held by each copy.
TEST_F(OnceOnlyDeathTest, ASecondCallThroughAnyCopyAborts) {
    EXPECT_DEATH(
        {
            auto handler = platform::onceOnly(std::function<void(int)>([](int) {}), "createUser completion");
            auto copy = handler;
            copy(1);
            handler(2);
        },
        "createUser completion was called more than once");
}

TEST_F(OnceOnlyDeathTest, AHandlerThatMustBeCalledAbortsWhenDroppedUncalled) {
    EXPECT_DEATH({ auto handler = platform::onceOnly([] {}, "navigation completion", true); },
                 "navigation completion was destroyed without being called");
}

TEST_F(OnceOnlyDeathTest, LeaveWithoutEnterAborts) {
    DispatchGroup group;
    // The expected text is matched as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(group.leave(), "leave\\(\\) without a matching enter\\(\\)");
}

TEST(OnceOnlyTest, AHandlerThatMustBeCalledIsFineOnceCalled) {
    int calls = 0;
    {
        auto handler = platform::onceOnly([&] { ++calls; }, "navigation completion", true);
        // The queued copy outlives the local handler, which is destroyed uncalled at the end of
        // the block. The check must therefore wait for the last copy, which is called during the
        // drain.
        DispatchQueue::main()->async([handler] { handler(); });
    }
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace dispatch_test
