// The main thread's spare-time work: run by a main-thread semaphore wait that
// blocks, only when ready, once, and never by another thread. Each test
// leaves nothing behind (the work is the process's).

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SpareTime.h"
#include "platform/dispatch/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace dispatch_test {
namespace {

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
