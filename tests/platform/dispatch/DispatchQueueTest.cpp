// Serial, concurrent and global queues: order, exclusion, parallelism,
// current(), sync() and its deadlock check.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace dispatch_test {
namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::QoS;

// Eight threads queue 500 tasks each, 4000 in all. How the producers interleave is left open; only
// the order within each producer is fixed.
TEST(DispatchQueueTest, SerialQueueRunsOneTaskAtATimeInEachProducersOrder) {
    constexpr int kProducers = 8;
    constexpr int kTasksEach = 500;
    auto queue = DispatchQueue::makeSerial("test.serial", QoS::UserInitiated);
    EXPECT_EQ(queue->label(), "test.serial");
    EXPECT_EQ(queue->qos(), QoS::UserInitiated);
    EXPECT_TRUE(queue->isSerial());

    std::vector<std::pair<int, int>> ran;  // touched only by the queue's tasks
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasksEach; ++i)
                queue->async([&, p, i] {
                    // fetch_add returns the value before the addition, so anything but zero means
                    // another task was still running.
                    if (running.fetch_add(1) != 0)
                        ++overlaps;
                    ran.emplace_back(p, i);
                    running.fetch_sub(1);
                });
        });
    for (auto& t : producers)
        t.join();
    // All producers have been joined, so every task is already queued. This empty task runs after
    // them, and `ran` can then be read without a lock.
    queue->sync([] {});

    EXPECT_EQ(overlaps, 0);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kProducers * kTasksEach));
    // Holds the index expected next from each producer. After (3,0), (5,0), (3,1), next[3] is 2
    // and next[5] is 1, so a following (3,3) would fail.
    std::vector<int> next(kProducers, 0);
    for (auto [p, i] : ran) {
        ASSERT_EQ(i, next[p]) << "producer " << p << " out of order";
        ++next[p];
    }
}

TEST(DispatchQueueTest, ConcurrentQueueRunsTasksSideBySide) {
    constexpr int kTasks = 4;
    auto queue = DispatchQueue::makeConcurrent("test.concurrent");
    EXPECT_FALSE(queue->isSerial());
    DispatchSemaphore started;
    DispatchSemaphore release;
    DispatchGroup group;
    for (int i = 0; i < kTasks; ++i) {
        // Entered before the task is queued; entering inside the task would let the wait below
        // find the group empty and return too early.
        group.enter();
        queue->async([&] {
            started.signal();
            release.wait();  // held until every task has started
            group.leave();
        });
    }
    int running = 0;
    // Counts the tasks that have started and stops at the first five-second gap. Were they run one
    // at a time, the first would hold the queue at `release` and the count would stay at 1.
    while (running < kTasks && started.waitFor(5s))
        ++running;
    // Not fatal, because the blocked tasks must still be released below; they refer to this
    // function's locals.
    EXPECT_EQ(running, kTasks) << "the tasks did not all run at once";
    for (int i = 0; i < kTasks; ++i)
        release.signal();
    EXPECT_TRUE(group.waitFor(5s));
}

TEST(DispatchQueueTest, GlobalQueuesAreSharedConcurrentQueuesPerClass) {
    EXPECT_EQ(DispatchQueue::global(), DispatchQueue::global(QoS::Default));
    std::set<DispatchQueue*> distinct;
    for (auto qos : {QoS::Background, QoS::Utility, QoS::Default, QoS::UserInitiated, QoS::UserInteractive}) {
        auto queue = DispatchQueue::global(qos);
        EXPECT_EQ(queue->qos(), qos);
        EXPECT_FALSE(queue->isSerial());
        EXPECT_FALSE(queue->isMain());
        distinct.insert(queue.get());
    }
    // Five different addresses show that no two classes share a queue.
    EXPECT_EQ(distinct.size(), 5u);

    DispatchSemaphore done;
    std::shared_ptr<DispatchQueue> current;
    DispatchQueue::global(QoS::Utility)->async([&] {
        current = DispatchQueue::current();
        done.signal();
    });
    // Fatal, so `current` is read only after the task has written it; the semaphore orders the two
    // threads.
    ASSERT_TRUE(done.waitFor(5s));
    EXPECT_EQ(current, DispatchQueue::global(QoS::Utility));
}

TEST(DispatchQueueTest, CurrentIsTheQueueWhoseTaskRuns) {
    auto queue = DispatchQueue::makeSerial("test.current");
    std::shared_ptr<DispatchQueue> seen;
    // Starts as true so that the check passes only if the task really ran and changed it.
    bool onMain = true;
    queue->sync([&] {
        seen = DispatchQueue::current();
        onMain = platform::RunLoop::isMainThread();
    });
    EXPECT_EQ(seen, queue);
    EXPECT_FALSE(onMain) << "sync runs the task on the queue";
}

TEST(DispatchQueueTest, SyncWaitsForTheTaskAfterEverythingQueuedBefore) {
    auto queue = DispatchQueue::makeSerial("test.sync");
    std::vector<int> order;
    DispatchSemaphore gate;
    queue->async([&] {
        // Holds the first task until the second is queued, so the order seen comes from the queue
        // and not from one task ending before the next arrived.
        gate.wait();
        order.push_back(1);
    });
    queue->async([&] { order.push_back(2); });
    gate.signal();
    queue->sync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueueTest, SyncBetweenDifferentQueuesAndOntoAConcurrentQueueFromItselfWorks) {
    auto a = DispatchQueue::makeSerial("test.a");
    auto b = DispatchQueue::makeSerial("test.b");
    auto c = DispatchQueue::makeConcurrent("test.c");
    int depth = 0;
    a->sync([&] {
        b->sync([&] {
            // The inner sync waits while the outer task still occupies the concurrent queue, which
            // works because another worker can take it; a serial queue would deadlock. The 4
            // counts the nested syncs: a, b, c and c again.
            c->sync([&] { c->sync([&] { depth = 4; }); });
        });
    });
    EXPECT_EQ(depth, 4);
}

TEST(DispatchQueueTest, QueueStaysAliveWhileItHasWork) {
    DispatchSemaphore gate;
    DispatchSemaphore done;
    int ran = 0;
    {
        // The only outside reference ends with this block, while the first task is still held at
        // the gate and the second has not begun. The pending work alone must keep the queue alive.
        auto queue = DispatchQueue::makeSerial("test.dropped");
        queue->async([&] { gate.wait(); });
        queue->async([&] {
            ++ran;
            done.signal();
        });
    }
    gate.signal();
    ASSERT_TRUE(done.waitFor(5s));
    EXPECT_EQ(ran, 1);
}

TEST(DispatchQueueTest, TasksBlockedOnEachOtherDoNotStarveThePool) {
    // More tasks wait than the machine has cores; each is released only by
    // the last, which needs a worker of its own.
    const int waiting = static_cast<int>(std::max(4u, std::thread::hardware_concurrency())) + 4;
    // With 8 cores this makes 8 + 4 = 12 waiting tasks, and the releaser needs a thirteenth
    // worker. If the core count is unknown and given as 0, the floor of 4 still makes 8.
    auto queue = DispatchQueue::makeConcurrent("test.blocking");
    DispatchSemaphore release;
    DispatchGroup group;
    for (int i = 0; i < waiting; ++i) {
        group.enter();
        queue->async([&] {
            release.wait();
            group.leave();
        });
    }
    group.enter();  // the releaser too, so `release` outlives its last use
    queue->async([&] {
        for (int i = 0; i < waiting; ++i)
            release.signal();
        group.leave();
    });
    EXPECT_TRUE(group.waitFor(10s));
}

class DispatchQueueDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef NDEBUG
        // Skipping in SetUp also keeps the test body from running.
        GTEST_SKIP() << "a debug-build assertion";
#endif
        // This style runs the test program anew for the child instead of only forking, since a
        // fork does not carry over the other threads, such as queue workers.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(DispatchQueueDeathTest, SyncOntoTheCurrentSerialQueueAborts) {
    auto queue = DispatchQueue::makeSerial("test.deadlock");
    // The inner task can start only when the outer one ends, and the outer one is waiting for it.
    // The expected text is a regular expression matched against the child's error output, hence
    // the escaped parentheses.
    EXPECT_DEATH(queue->sync([&] { queue->sync([] {}); }),
                 "sync\\(\\) onto serial queue \"test.deadlock\".*deadlock");
}

TEST_F(DispatchQueueDeathTest, SyncBackOntoAQueueThatWaitsInSyncAborts) {
    auto a = DispatchQueue::makeSerial("test.outer");
    auto b = DispatchQueue::makeSerial("test.inner");
    // The innermost call runs on b, so comparing with the current queue alone would miss this. The
    // check has to know that a is still waiting further out in the chain.
    EXPECT_DEATH(a->sync([&] { b->sync([&] { a->sync([] {}); }); }), "\"test.outer\".*deadlock");
}

TEST_F(DispatchQueueDeathTest, SyncOntoTheMainQueueFromTheMainThreadAborts) {
    platform::RunLoop::main();
    // No queued task is running here, yet the main thread would wait for work that only it can
    // run.
    EXPECT_DEATH(DispatchQueue::main()->sync([] {}), "\"main\".*deadlock");
}

}  // namespace
}  // namespace dispatch_test
