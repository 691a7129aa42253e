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
