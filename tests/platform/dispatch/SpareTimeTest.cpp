// The main thread's spare-time work: run by a main-thread semaphore or
// bounded wait that blocks, only when ready, once, one task at a time, and
// never by another thread. Each test leaves nothing behind (the work is the
// process's).

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SpareTime.h"
#include "platform/dispatch/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dispatch_test {
namespace {

using platform::BoundedWait;
using platform::DispatchSemaphore;
using platform::RunLoop;
using platform::SpareTime;

TEST(SpareTimeTest, AMainThreadWaitThatBlocksRunsTheReadyWorkFirstAndOnce) {
    RunLoop::main();
    std::atomic<int> readyRuns{0};
    std::atomic<int> laterRuns{0};
    std::atomic<bool> laterReady{false};
    SpareTime::add([] { return true; }, [&] { ++readyRuns; });
    SpareTime::add([&] { return laterReady.load(); }, [&] { ++laterRuns; });

    // The signal comes only once the ready work has run: the wait ran it
    // before it blocked.
    DispatchSemaphore semaphore;
    std::thread signaller([&] {
        // Bounded: without the spare-time run the test fails, not hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readyRuns.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        semaphore.signal();
    });
    semaphore.wait();
    signaller.join();
    EXPECT_EQ(readyRuns.load(), 1);
    EXPECT_EQ(laterRuns.load(), 0) << "work that is not ready stays";

    laterReady = true;
    EXPECT_EQ(SpareTime::runReady(), 1u);
    EXPECT_EQ(SpareTime::runReady(), 0u);
    EXPECT_EQ(readyRuns.load(), 1);
    EXPECT_EQ(laterRuns.load(), 1);
}

// Work that becomes ready while the main thread is blocked runs in the rest
// of that wait once nudged; the wait then goes on until its signal.
TEST(SpareTimeTest, WorkMadeReadyDuringABlockedWaitRunsThereOnceNudged) {
    RunLoop::main();
    std::atomic<bool> waiting{false};
    std::atomic<bool> laterReady{false};
    std::atomic<int> laterRuns{0};
    // Ready at once: it runs as the wait begins, and so tells that the main
    // thread is in it.
    SpareTime::add([] { return true; }, [&] { waiting = true; });
    SpareTime::add([&] { return laterReady.load(); }, [&] { ++laterRuns; });

    DispatchSemaphore semaphore;
    std::atomic<bool> ranBeforeSignal{false};
    std::thread helper([&] {
        // Bounded: without the nudge the test fails, not hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!waiting.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        laterReady = true;
        SpareTime::nudge();
        while (laterRuns.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ranBeforeSignal = laterRuns.load() == 1;
        semaphore.signal();
    });
    semaphore.wait();
    helper.join();
    EXPECT_TRUE(ranBeforeSignal.load()) << "the nudge did not wake the blocked wait";
    EXPECT_EQ(laterRuns.load(), 1);
    EXPECT_EQ(SpareTime::runReady(), 0u);
}

// A nudge with no wait blocked, or from a thread while another thread
// waits, changes nothing.
TEST(SpareTimeTest, ANudgeWithoutABlockedMainThreadWaitChangesNothing) {
    RunLoop::main();
    int runs = 0;
    SpareTime::add([] { return true; }, [&] { ++runs; });
    SpareTime::nudge();
    std::thread other([&] {
        DispatchSemaphore semaphore;
        std::thread signaller([&] {
            SpareTime::nudge();
            semaphore.signal();
        });
        semaphore.wait();
        signaller.join();
    });
    other.join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(SpareTime::runReady(), 1u);
}

// The main thread's wait for an answer from another process runs the work,
// as a semaphore's does; on another thread the same wait runs none.
TEST(SpareTimeTest, AMainThreadBoundedWaitRunsTheReadyWorkWhileTheAnswerTravels) {
    RunLoop::main();
    std::atomic<int> runs{0};
    std::atomic<bool> otherThreadRan{false};
    SpareTime::add([] { return true; }, [&] { ++runs; });

    std::thread other([&] {
        auto answered = BoundedWait::make(std::chrono::hours(1));
        answered->signal();
        answered->wait();
        auto late = BoundedWait::make(std::chrono::hours(1));
        std::thread answerer([&] {
            std::this_thread::yield();
            late->signal();
        });
        late->wait();
        answerer.join();
        otherThreadRan = runs.load() != 0;
    });
    other.join();
    EXPECT_FALSE(otherThreadRan.load());

    auto answered = BoundedWait::make(std::chrono::hours(1));
    std::thread answerer([&] {
        // Bounded: without the spare-time run the test fails, not hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        answered->signal();
    });
    EXPECT_TRUE(answered->wait());
    answerer.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(SpareTime::runReady(), 0u);
}

// An answer that comes while a task runs ends the wait after that task: the
// rest of the ready work stays for a later wait, in its order.
TEST(SpareTimeTest, AnAnswerThatComesDuringATaskIsTakenBeforeTheNextTask) {
    RunLoop::main();
    std::vector<int> order;
    auto answered = BoundedWait::make(std::chrono::hours(1));
    DispatchSemaphore semaphore;
    SpareTime::add([] { return true; }, [&] {
        order.push_back(1);
        answered->signal();
    });
    SpareTime::add([] { return true; }, [&] {
        order.push_back(2);
        semaphore.signal();
    });
    SpareTime::add([] { return true; }, [&] { order.push_back(3); });

    EXPECT_TRUE(answered->wait());
    EXPECT_EQ(order, std::vector<int>{1});
    semaphore.wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(SpareTime::runReady(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SpareTimeTest, AWaitThatNeedNotBlockRunsNothing) {
    RunLoop::main();
    int runs = 0;
    SpareTime::add([] { return true; }, [&] { ++runs; });
    DispatchSemaphore semaphore;
    semaphore.signal();
    semaphore.wait();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(SpareTime::runReady(), 1u);
    EXPECT_EQ(runs, 1);
}

TEST(SpareTimeTest, OtherThreadsNeverRunIt) {
    RunLoop::main();
    std::atomic<int> runs{0};
    SpareTime::add([] { return true; }, [&] { ++runs; });
    std::thread other([&] {
        EXPECT_EQ(SpareTime::runReady(), 0u);
        DispatchSemaphore semaphore;
        std::thread signaller([&] { semaphore.signal(); });
        semaphore.wait();
        signaller.join();
    });
    other.join();
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(SpareTime::runReady(), 1u);
}

TEST(SpareTimeTest, WorkMayHandInMoreWork) {
    RunLoop::main();
    int runs = 0;
    SpareTime::add([] { return true; }, [&] {
        ++runs;
        SpareTime::add([] { return true; }, [&] { ++runs; });
    });
    EXPECT_EQ(SpareTime::runReady(), 1u);
    EXPECT_EQ(SpareTime::runReady(), 1u);
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace dispatch_test
