// The main run loop: draining, running for a time of the manual clock,
// waiting for a predicate, nested loops, the presenter's hooks and the
// main-thread rule.

#include "ManualTime.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace dispatch_test {
namespace {

using platform::DispatchQueue;
using platform::Duration;
using platform::RunLoop;

// The tests share the process-wide main loop and main queue with a log of strings: tasks append to
// the log or set flags, and the loop is then driven by runUntilIdle, runUntil or run. Queued work
// waits for such a call, so a check made before it sees the state untouched. Timed cases read
// elapsed() to tell how far the manual clock was moved. The loop outlives a test, so handlers set
// on it are taken off again with nullptr before the locals they capture go away. The steady-clock
// tests use no fixture and really wait.
class RunLoopTest : public ManualTime {
protected:
    RunLoop& loop = RunLoop::main();
    std::shared_ptr<DispatchQueue> main = DispatchQueue::main();
    std::vector<std::string> log;
};

TEST_F(RunLoopTest, RunUntilIdleRunsQueuedWorkAndWhatItQueuesInOrder) {
    main->async([&] {
        log.push_back("a");
        main->async([&] { log.push_back("c"); });
    });
    main->async([&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty());
    // The count includes work queued during the drain: "a" puts "c" behind the waiting "b", so one
    // call runs 3 tasks and the next finds none.
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST_F(RunLoopTest, MainQueueTasksRunOnTheMainThreadAsTheMainQueue) {
    bool onMain = false;
    std::shared_ptr<DispatchQueue> current;
    std::thread([&] {
        main->async([&] {
            onMain = RunLoop::isMainThread();
            current = DispatchQueue::current();
        });
    }).join();
    loop.runUntilIdle();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(current, main);
    EXPECT_TRUE(main->isMain());
    EXPECT_TRUE(main->isSerial());
}

TEST_F(RunLoopTest, RunUntilStopsAtThePredicateOrAtTheTimeOut) {
    bool done = false;
    main->asyncAfter(5s, [&] { done = true; });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 10s));
    EXPECT_EQ(elapsed(), Duration(5s));

    // The clock stands at 5 s here, since the first call ended at the timer and not at its 10 s
    // limit. The 2 s count from there, which gives 7 s.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 2s));
    EXPECT_EQ(elapsed(), Duration(7s));
}

TEST_F(RunLoopTest, RunUntilReturnsAtOnceWhenThePredicateAlreadyHolds) {
    main->asyncAfter(1s, [&] { log.push_back("timer"); });
    // The predicate is tested before the clock moves, so the timer due at 1 s stays pending.
    EXPECT_TRUE(loop.runUntil([] { return true; }, 10s));
    EXPECT_EQ(elapsed(), Duration::zero());
    EXPECT_TRUE(log.empty());
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    main->async([&] {
        log.push_back("outer");
        main->async([&] {
            log.push_back("inner");
            loop.stop();
        });
        // This run starts inside a task of the outer run and takes "inner" from the same queue.
        // The stop() made there ends this call alone, so the outer loop needs the second stop()
        // below.
        loop.run();  // a modal alert's nested loop
        log.push_back("inner ended");
        main->async([&] {
            log.push_back("outer goes on");
            loop.stop();
        });
    });
    loop.run();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner", "inner ended", "outer goes on"}));
}

TEST_F(RunLoopTest, StopFromAnotherThreadWakesTheWaitingLoop) {
    std::thread worker;
    main->async([&] {
        worker = std::thread([&] {
            // Queued before stop(), so the task must still run although the loop has been told to
            // end.
            main->async([&] { log.push_back("from worker"); });
            loop.stop();
        });
    });
    loop.run();
    worker.join();
    EXPECT_EQ(log, (std::vector<std::string>{"from worker"}));
}

TEST_F(RunLoopTest, StopWithoutARunningLoopDoesNothing) {
    // If this stop() were remembered, run() below would return before it ever waited and the flag
    // would stay false.
    loop.stop();
    bool waited = false;
    // Reached only if the loop did not end at once.
    loop.setWaitHandler([&](Duration) {
        waited = true;
        main->async([&] { loop.stop(); });
    });
    loop.run();
    loop.setWaitHandler(nullptr);
    EXPECT_TRUE(waited);
}

TEST_F(RunLoopTest, WakeHandlerIsCalledWhenTheQueueStopsBeingEmpty) {
    std::atomic<int> wakes{0};
    loop.setWakeHandler([&] { ++wakes; });
    std::thread([&] {
        main->async([] {});
        main->async([] {});
    }).join();
    // Only the first of the two tasks finds the queue empty, so there is one wake. After the drain
    // the next task finds it empty again and makes the second.
    EXPECT_EQ(wakes, 1);
    loop.runUntilIdle();
    main->async([] {});
    EXPECT_EQ(wakes, 2);
    loop.setWakeHandler(nullptr);
    loop.runUntilIdle();
    main->async([] {});
    EXPECT_EQ(wakes, 2);
}

TEST_F(RunLoopTest, WaitHandlerReplacesTheLoopsOwnWait) {
    std::vector<Duration> waits;
    loop.setWaitHandler([&](Duration maxWait) {
        waits.push_back(maxWait);
        main->async([&] { loop.stop(); });  // the toolkit's event turned into work
    });
    loop.run();
    loop.setWaitHandler(nullptr);
    // No timer is pending, so there is no due time to bound the wait and the handler is given the
    // longest duration.
    EXPECT_EQ(waits, (std::vector<Duration>{Duration::max()}));
}

TEST_F(RunLoopTest, MainThreadIsTheFirstCallerOfMain) {
    EXPECT_TRUE(RunLoop::isMainThread());
    bool elsewhere = true;
    // Starts as the main queue, so a null result can only come from the assignment in the thread.
    std::shared_ptr<DispatchQueue> currentElsewhere = main;
    std::thread([&] {
        RunLoop::main();  // a later caller does not take over
        elsewhere = RunLoop::isMainThread();
        currentElsewhere = DispatchQueue::current();
    }).join();
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(currentElsewhere, nullptr);
    EXPECT_EQ(DispatchQueue::current(), main);
}

TEST(RunLoopDeathTest, AssertMainThreadOffTheMainThreadAborts) {
#ifdef NDEBUG
    GTEST_SKIP() << "a debug-build assertion";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunLoop::main();
    platform::assertMainThread("HXTestPane.setTitle");  // fine here
    EXPECT_DEATH(std::thread([] { platform::assertMainThread("HXTestPane.setTitle"); }).join(),
                 "HXTestPane.setTitle must be used on the main thread only");
#endif
}

// With the steady clock the loop really waits, but only until the work it
// waits for arrives from another thread.
TEST(RunLoopSteadyTest, RunUntilWaitsForWorkFromAnotherThread) {
    auto& loop = RunLoop::main();
    bool arrived = false;
    // A plain bool is enough: the worker only queues the task, which writes the flag on the thread
    // that tests it.
    std::thread worker([&] { DispatchQueue::main()->async([&] { arrived = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return arrived; }, 10s));
    worker.join();
}

TEST(RunLoopSteadyTest, SteadyTimersFireThroughTheLoop) {
    auto& loop = RunLoop::main();
    bool fired = false;
    DispatchQueue::main()->asyncAfter(1ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 10s));
}

}  // namespace
}  // namespace dispatch_test
