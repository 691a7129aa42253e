// Timers and delayed calls on a manual clock: nothing fires until time is
// moved, and moving it fires what fell due, in time order.

#include "ManualTime.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

#include <string>
#include <vector>

namespace dispatch_test {
namespace {

using platform::DispatchQueue;
using platform::Duration;
using platform::RunLoop;
using platform::Timer;

// Timers and delayed calls wait on the manual clock, and the tests move time in one of two ways.
// clock->advance() hands what fell due to its queue without running main-queue work, so
// runUntilIdle() has to follow; loop.runFor() moves the clock and runs the queue in turn. A
// cancelled or invalidated entry must stay silent both while it waits on the clock and after it
// has reached the queue. Callbacks capture locals by reference and record counts or elapsed()
// times for the checks.
class TimerTest : public ManualTime {
protected:
    RunLoop& loop = RunLoop::main();
    std::shared_ptr<DispatchQueue> main = DispatchQueue::main();
};

TEST_F(TimerTest, OneShotFiresOnceWhenItsTimeComesAndThenIsInvalid) {
    int fired = 0;
    auto timer = Timer::schedule(2s, false, [&](Timer& t) {
        ++fired;
        // A one-shot is already invalid inside its own callback, not just after it returns.
        EXPECT_FALSE(t.isValid());
    });
    EXPECT_EQ(timer->interval(), Duration(2s));
    EXPECT_TRUE(timer->isValid());

    loop.runUntilIdle();
    // One millisecond short of the 2 s interval, so nothing may be queued yet.
    clock->advance(1999ms);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 0);

    clock->advance(1ms);
    EXPECT_EQ(fired, 0) << "a timer only queues its work; the run loop runs it";
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());

    loop.runFor(1h);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    std::vector<Duration> firedAt;
    // Nobody keeps the handle: a scheduled timer lives until invalidated.
    Timer::schedule(1s, true, [&](Timer& t) {
        firedAt.push_back(elapsed());
        // The first run covers the firings at 1 s and 2 s. The third, at 3 s, invalidates the
        // timer from inside its callback, so the remaining time up to 12.5 s brings no more.
        if (firedAt.size() == 3)
            t.invalidate();
    });
    loop.runFor(2500ms);
    EXPECT_EQ(firedAt, (std::vector<Duration>{1s, 2s}));
    loop.runFor(10s);
    EXPECT_EQ(firedAt, (std::vector<Duration>{1s, 2s, 3s}));
}

TEST_F(TimerTest, InvalidatedTimerNeverFiresEvenWhenAlreadyQueued) {
    int fired = 0;
    auto before = Timer::schedule(1s, true, [&](Timer&) { ++fired; });
    auto queued = Timer::schedule(1s, false, [&](Timer&) { ++fired; });
    // This timer is stopped while it still waits on the clock, the other one after its hand-over,
    // so both places where a firing can be held back are covered.
    before->invalidate();
    clock->advance(1s);  // `queued` is handed to the main queue now
    queued->invalidate();
    loop.runFor(5s);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(before->isValid());
    EXPECT_FALSE(queued->isValid());
}

TEST_F(TimerTest, DueWorkIsHandedOverInTimeOrderAndSameTimeInScheduleOrder) {
    std::vector<std::string> order;
    // The text is captured by value because the parameter is gone once note() returns, while the
    // vector is shared by reference.
    auto note = [&](std::string what) { return [&order, what] { order.push_back(what); }; };
    main->asyncAfter(30ms, note("30"));
    main->asyncAfter(10ms, note("10a"));
    Timer::schedule(20ms, false, [&](Timer&) { order.push_back("20 timer"); });
    main->asyncAfter(10ms, note("10b"));
    main->asyncAfter(31ms, note("31"));

    clock->advance(30ms);
    EXPECT_TRUE(order.empty());
    // Five entries were scheduled, but the one at 31 ms is not due at 30 ms, so only four run.
    EXPECT_EQ(loop.runUntilIdle(), 4u);
    EXPECT_EQ(order, (std::vector<std::string>{"10a", "10b", "20 timer", "30"}));
}

TEST_F(TimerTest, RunForStepsTheClockToEachDueTimeAndRunsTheQueueInBetween) {
    std::vector<Duration> ranAt;
    // Each call schedules the next, so only stepping (run the queue at 1 s,
    // then move on) reaches the third within 3.5 s.
    main->asyncAfter(1s, [&] {
        ranAt.push_back(elapsed());
        main->asyncAfter(1s, [&] {
            ranAt.push_back(elapsed());
            main->asyncAfter(1s, [&] { ranAt.push_back(elapsed()); });
        });
    });
    loop.runFor(3500ms);
    EXPECT_EQ(ranAt, (std::vector<Duration>{1s, 2s, 3s}));
    // After the last call at 3 s the clock still goes on to the full 3.5 s.
    EXPECT_EQ(elapsed(), Duration(3500ms));
}

TEST_F(TimerTest, CancelledDelayedCallNeverRuns) {
    int ran = 0;
    auto early = main->asyncAfter(1s, [&] { ++ran; });
    auto queued = main->asyncAfter(1s, [&] { ++ran; });
    // Adds 10 instead of 1, so a total of 10 proves that this call ran and neither cancelled one
    // did.
    auto kept = main->asyncAfter(2s, [&] { ran += 10; });
    early->cancel();
    clock->advance(1s);
    queued->cancel();  // after it reached the queue, before it ran
    loop.runFor(5s);
    EXPECT_EQ(ran, 10);
    EXPECT_TRUE(early->isCancelled());
    EXPECT_TRUE(queued->isCancelled());
    EXPECT_FALSE(kept->isCancelled());
}

TEST_F(TimerTest, DroppingTheHandleDoesNotCancel) {
    int ran = 0;
    main->asyncAfter(1s, [&] { ++ran; });
    loop.runFor(1s);
    EXPECT_EQ(ran, 1);
}

TEST_F(TimerTest, ZeroDelayRunsOnTheNextTurnWithoutTimePassing) {
    int ran = 0;
    main->asyncAfter(Duration::zero(), [&] { ++ran; });
    Timer::schedule(Duration::zero(), false, [&](Timer&) { ++ran; });
    loop.runUntilIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(elapsed(), Duration::zero());
}

TEST_F(TimerTest, AdvanceHandsDueWorkToBackgroundQueuesBeforeItReturns) {
    auto queue = DispatchQueue::makeSerial("test.timers");
    std::vector<Duration> seen;  // written on `queue` only
    for (int i = 1; i <= 3; ++i)
        Timer::schedule(std::chrono::seconds(i), false, [&](Timer&) { seen.push_back(elapsed()); }, queue);
    // All three timers fall due in this one step, but their tasks run on the background queue and
    // may read the clock late. The check below therefore asks for at least 1 s, 2 s and 3 s, not
    // for exact times.
    clock->advance(3s);
    // The queue is serial, so this empty task runs after the three timers' tasks, and the vector
    // can then be read from this thread.
    queue->sync([] {});  // everything handed over before this runs
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_GE(seen[i], std::chrono::seconds(i + 1)) << "ran before its time";
}

TEST_F(TimerTest, ReplacingTheManualClockDropsWhatWasPendingOnIt) {
    int ran = 0;
    auto call = main->asyncAfter(1s, [&] { ++ran; });
    auto timer = Timer::schedule(1s, true, [&](Timer&) { ++ran; });
    platform::Clock::install(std::make_shared<platform::ManualClock>());
    EXPECT_TRUE(call->isCancelled());
    EXPECT_FALSE(timer->isValid());
    // The fixture's member still points at the replaced clock, so moving it shows that nothing is
    // left pending there.
    clock->advance(5s);
    loop.runUntilIdle();
    EXPECT_EQ(ran, 0);
}

TEST_F(TimerTest, ADelayOfForeverNeverFallsDue) {
    int ran = 0;
    // A due time of now plus the longest duration must not wrap round into the past, where it
    // would fire at once.
    auto call = main->asyncAfter(Duration::max(), [&] { ++ran; });
    auto timer = Timer::schedule(Duration::max(), true, [&](Timer&) { ++ran; });
    loop.runFor(24h * 365);
    EXPECT_EQ(ran, 0);
    // Both entries are still pending and refer to a local, so they are taken off before it goes
    // out of scope.
    call->cancel();
    timer->invalidate();
}

TEST_F(TimerTest, RepeatingTimerWithZeroIntervalCannotSpin) {
    int fired = 0;
    auto timer = Timer::schedule(Duration::zero(), true, [&](Timer&) { ++fired; });
    // Repeats with no interval would keep the loop at one instant for ever. At most 10 firings
    // within 1 ms show that they are spaced out.
    loop.runFor(1ms);
    timer->invalidate();
    EXPECT_GT(fired, 0);
    EXPECT_LE(fired, 10);
}

}  // namespace
}  // namespace dispatch_test
