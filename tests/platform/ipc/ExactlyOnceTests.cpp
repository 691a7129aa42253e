// Every call gets exactly one outcome: under load from many threads, when its
// service is killed in the middle, when the bus itself dies, and on time-out.

#include "IpcTestFixture.h"

#include "platform/ipc/IpcError.h"

#include <csignal>
#include <future>
#include <map>
#include <thread>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_testing;

namespace {

// Records each call's outcomes by number, so a second outcome or a missing one shows.
class OutcomeLedger {
public:
    // The vectors get their full size here and keep it, since atomics can be neither copied nor
    // moved. Each slot starts at zero.
    explicit OutcomeLedger(std::size_t calls) : replies_(calls), errors_(calls) {}
    // The handler keeps a pointer to the ledger, so the ledger must live until every call has had
    // its outcome. It marks the slot before it counts the call as done, so a caller woken by the
    // count finds the slot filled in.
    ReplyHandler onReply(std::size_t i) {
        return [this, i](Arguments) {
            replies_[i].fetch_add(1);
            done_.add();
        };
    }
    ErrorHandler onError(std::size_t i) {
        return [this, i](const Error& error) {
            errors_[i].fetch_add(1);
            {
                // Errors of different calls may arrive on different threads. The slots are atomic,
                // but the map needs the lock.
                std::lock_guard lock(mutex_);
                codes_[error.code]++;
            }
            done_.add();
        };
    }
    // Counts outcomes, not calls. With three calls, outcomes of 2, 0 and 1 also add up to 3 and
    // end the wait, so a test must go on to expectExactlyOnce() to tell them apart.
    bool waitForAll(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return done_.waitFor(replies_.size(), timeout);
    }
    // Every call exactly once, `expectedReplies` of them replies.
    void expectExactlyOnce(std::size_t expectedReplies) {
        // Call after waitForAll(), or calls still under way look like missing outcomes. The ASSERT
        // in the loop leaves only this method; the test that called it carries on.
        std::size_t replies = 0;
        for (std::size_t i = 0; i < replies_.size(); ++i) {
            ASSERT_EQ(replies_[i].load() + errors_[i].load(), 1) << "call " << i;
            replies += replies_[i].load();
        }
        EXPECT_EQ(replies, expectedReplies);
        // Compares the running total with the number of calls once more, which also catches an
        // outcome that came in while the slots were being read.
        EXPECT_EQ(done_.count(), replies_.size());
    }
    // Returns a copy made under the lock, so the caller can look at it while handlers still run.
    std::map<std::int64_t, int> codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }

private:
    std::vector<std::atomic<int>> replies_;
    std::vector<std::atomic<int>> errors_;
    Counter done_;
    std::mutex mutex_;
    std::map<std::int64_t, int> codes_;
};

using ExactlyOnceTest = ipc_testing::IpcTest;

TEST_F(ExactlyOnceTest, TenThousandCallsFromEightThreadsEachGetOneReply) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    // 8 threads times 1250 calls make the 10000 of the test's name.
    constexpr std::size_t kThreads = 8, kPerThread = 1250, kCalls = kThreads * kPerThread;
    OutcomeLedger ledger(kCalls);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < kPerThread; ++k) {
                // Gives each thread a block of its own in the ledger: thread 2 at k = 5 uses 2 *
                // 1250 + 5 = 2505, and no two threads share a number.
                std::size_t i = t * kPerThread + k;
                connection->send(call("echo_", {Value(static_cast<std::int64_t>(i))}, {WireType::Object}),
                                 ledger.onReply(i), ledger.onError(i));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The joins only show that the calls were sent. The replies may still be on their way, so the
    // ledger is waited for separately.
    ASSERT_TRUE(ledger.waitForAll());
    ledger.expectExactlyOnce(kCalls);
    // The connection must also have forgotten each call it completed; an entry left behind would
    // show here.
    EXPECT_EQ(connection->pendingCallCount(), 0u);
}

// Counting outcomes would not notice two replies that were swapped. Here each call sends its own
// number as text and checks that the same text comes back.
TEST_F(ExactlyOnceTest, RepliesCarryTheirOwnCallsValues) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    constexpr int kCalls = 500;
    std::atomic<int> mismatches{0};
    Counter done;
    for (int i = 0; i < kCalls; ++i) {
        connection->send(
            call("echo_", {Value(std::to_string(i))}, {WireType::Object}),
            [&, i](Arguments reply) {
                // The index is captured by value, so the handler compares with the number its own
                // call sent, however late the reply comes.
                if (std::get<Value>(reply[0]) != Value(std::to_string(i)))
                    mismatches++;
                done.add();
            },
            [&](const Error&) { done.add(); });
    }
    ASSERT_TRUE(done.waitFor(kCalls));
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(ExactlyOnceTest, SynchronousCallsReturnAfterTheirHandlerRan) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                // A plain local is enough because sendSynchronously() returns only after a handler
                // has run. A handler that ran later would write to a variable that no longer
                // exists.
                bool ran = false;
                connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [&](Arguments) { ran = true; },
                                              [&](const Error&) { ran = true; });
                // Either outcome counts as an answer. 4 threads with 50 calls each give the 200
                // expected below.
                if (ran)
                    answered++;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 200);
}

// The service runs as a child process so that it can be killed without taking the test with it.
// The connection has to end every pending call, report one interruption, and work again once a new
// process owns the name.
TEST_F(ExactlyOnceTest, KillingTheServiceMidCallFailsEveryPendingCallOnce) {
    auto service = std::make_unique<ChildProcess>(ChildProcess::Options{
        {PrivateBus::buildPath("tests/bin/ipc_test_service"), "test.ipc.victim"}, {}, std::nullopt, true});
    ASSERT_TRUE(service->waitForOutput("ready", std::chrono::seconds(10))) << service->output();

    auto connection = connect("test.ipc.victim");
    Counter interruptions;
    // Set before resume(), so an interruption cannot slip past before the handler is there.
    connection->setInterruptionHandler([&] { interruptions.add(); });
    connection->resume();

    // Make sure the connection trusts the owner before the calls pile up.
    bool pinged = false;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [&](Arguments) { pinged = true; },
                                  [](const Error&) {});
    ASSERT_TRUE(pinged);

    constexpr std::size_t kHanging = 200;
    // Nothing answers "hang", so these calls stay pending until the service dies and each outcome
    // must come from the connection itself.
    OutcomeLedger ledger(kHanging);
    for (std::size_t i = 0; i < kHanging; ++i)
        connection->send(call("hang", {}, {WireType::Bool}), ledger.onReply(i), ledger.onError(i));
    // A synchronous call pending at the moment of death returns too.
    std::optional<Error> syncError;
    std::thread syncCaller([&] {
        connection->sendSynchronously(call("hang", {}, {WireType::Bool}), [](Arguments) {},
                                      [&](const Error& e) { syncError = e; });
    });
    // Calls arrive in order: once this ping is answered the service holds the hanging calls.
    bool barrier = false;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [&](Arguments) { barrier = true; },
                                  [](const Error&) {});
    ASSERT_TRUE(barrier);
    // SIGKILL cannot be caught, so the service gets no chance to answer or to close its connection
    // in an orderly way.
    service->kill(SIGKILL);
    service->wait(std::chrono::seconds(10));

    ASSERT_TRUE(ledger.waitForAll());
    // The join comes before syncError is read, since the other thread writes it without a lock.
    syncCaller.join();
    // No replies at all: the 200 outcomes must all be errors.
    ledger.expectExactlyOnce(0);
    ASSERT_TRUE(syncError);
    EXPECT_TRUE(interruptions.waitFor(1));

    // Later calls: no owner now, so they fail at once; then a new owner serves them.
    std::optional<Error> later;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [](Arguments) { ADD_FAILURE(); },
                                  [&](const Error& e) { later = e; });
    ASSERT_TRUE(later);
    // The name has no owner after the kill, which is a passing state. The connection reports the
    // service as unavailable and remains usable.
    EXPECT_EQ(later->code, IpcError::ServiceUnavailable);

    service = std::make_unique<ChildProcess>(ChildProcess::Options{
        {PrivateBus::buildPath("tests/bin/ipc_test_service"), "test.ipc.victim"}, {}, std::nullopt, true});
    ASSERT_TRUE(service->waitForOutput("ready", std::chrono::seconds(10)));
    // The same connection object is used without another resume(), so it has to find the new owner
    // of the name by itself.
    bool served = false;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [&](Arguments) { served = true; },
                                  [](const Error& e) { ADD_FAILURE() << e.description(); });
    EXPECT_TRUE(served);
    // Still one, although 200 calls failed and another failed later: the interruption is reported
    // for the lost service and not for each call.
    EXPECT_EQ(interruptions.count(), 1u);
    EXPECT_FALSE(connection->isInvalidated());
}

// Losing the bus is final, unlike losing the service: the connection becomes invalid, and later
// calls fail without being sent.
TEST_F(ExactlyOnceTest, WhenTheBusDiesEveryCallFailsOnceAndLaterOnesAreNotSent) {
    startEchoService();
    auto connection = connect();
    Counter invalidations;
    connection->setInvalidationHandler([&] { invalidations.add(); });
    connection->resume();
    constexpr std::size_t kHanging = 100;
    OutcomeLedger ledger(kHanging);
    for (std::size_t i = 0; i < kHanging; ++i)
        connection->send(call("hang", {}, {WireType::Bool}), ledger.onReply(i), ledger.onError(i));
    bool barrier = false;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [&](Arguments) { barrier = true; },
                                  [](const Error&) {});
    // The answered ping shows that the connection had reached the service before the bus is
    // killed, so the failures come from the loss of a working bus.
    ASSERT_TRUE(barrier);
    bus.kill();
    ASSERT_TRUE(ledger.waitForAll());
    ledger.expectExactlyOnce(0);
    // The invalidation handler may run a little after the last call has failed, so the test waits
    // for it and does not just read the count.
    ASSERT_TRUE(invalidations.waitFor(1));
    EXPECT_TRUE(connection->isInvalidated());

    OutcomeLedger later(3);
    for (std::size_t i = 0; i < 3; ++i)
        connection->send(call("ping", {}, {WireType::Bool}), later.onReply(i), later.onError(i));
    ASSERT_TRUE(later.waitForAll());
    later.expectExactlyOnce(0);
    // All three calls get the same code, which tells a closed connection apart from a service that
    // is merely away.
    EXPECT_EQ(later.codes()[IpcError::Invalidated], 3);
    // Calls made on an invalid connection do not run the invalidation handler again.
    EXPECT_EQ(invalidations.count(), 1u);
}

TEST_F(ExactlyOnceTest, ACallWithATimeOutFailsWithTimedOut) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    std::optional<Error> error;
    // The service is alive and holds the call, so the 100 ms limit is what ends it.
    connection->sendSynchronously(call("hang", {}, {WireType::Bool}, std::chrono::milliseconds(100)),
                                  [](Arguments) { ADD_FAILURE(); }, [&](const Error& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, IpcError::TimedOut);
}

TEST_F(ExactlyOnceTest, AHandlerThatNeverAnswersStillAnswersOnce) {
    // Two ways for a handler to give no answer: "forget" lets its Reply go without calling it, and
    // "throw" leaves by an exception. In both cases the caller must still hear back.
    auto iface = echoInterface();
    iface->on("forget", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool>) {});
    iface->on("throw", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool>) -> void {
        throw std::runtime_error("broken handler");
    });
    startEchoService(iface);
    auto connection = connect();
    connection->resume();
    for (const char* member : {"forget", "throw"}) {
        int outcomes = 0;
        connection->sendSynchronously(call(member, {}, {WireType::Bool}), [&](Arguments) { ++outcomes; },
                                      [&](const Error&) { ++outcomes; });
        // Reply or error both add to the count, since the test asks for one outcome and leaves
        // open which.
        EXPECT_EQ(outcomes, 1) << member;
    }
}

// Two kinds of absence with different codes: a working bus on which nobody owns the name gives
// ServiceUnavailable, and a bus that cannot be reached gives Invalidated.
TEST_F(ExactlyOnceTest, NoServiceAndNoBusAnswerAtOnce) {
    auto connection = connect("test.ipc.nobody");
    connection->resume();
    std::optional<Error> error;
    connection->sendSynchronously(call("ping", {}, {WireType::Bool}), [](Arguments) {},
                                  [&](const Error& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, IpcError::ServiceUnavailable);

    ServiceConnection unreachable({"test.ipc.echo", kEchoPath, kEchoInterface, "unix:path=/nonexistent/bus", 0});
    Counter invalidated;
    unreachable.setInvalidationHandler([&] { invalidated.add(); });
    unreachable.resume();
    // No call has been made yet; failing to reach the bus is enough to invalidate the connection.
    EXPECT_TRUE(invalidated.waitFor(1));
    // Emptied so that the error of the first half cannot pass for the second.
    error.reset();
    unreachable.sendSynchronously(call("ping", {}, {WireType::Bool}), [](Arguments) {},
                                  [&](const Error& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, IpcError::Invalidated);
}

}  // namespace

namespace {

// A synchronous call reads its own reply on its own thread; while it waits,
// the connection must go on serving everyone else, and must still end it.
TEST_F(ExactlyOnceTest, WhileASynchronousCallWaitsTheConnectionServesOthersAndCanStillEndIt) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    std::optional<Error> hung;
    std::thread waiting([&] {
        // The 20 seconds are a backstop that lets the thread end, and the test fail, if
        // invalidate() does not stop the call.
        connection->sendSynchronously(call("hang", {}, {WireType::Bool}, std::chrono::seconds(20)),
                                      [](Arguments) { ADD_FAILURE() << "hang answered"; },
                                      [&](const Error& e) { hung = e; });
    });
    // Wait, bounded, until the hanging call is on its way.
    for (int i = 0; i < 1000 && connection->pendingCallCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives up after 1000 waits of 5 ms, about 5 seconds, so this checks that the
    // call really is pending before the rest depends on it.
    ASSERT_EQ(connection->pendingCallCount(), 1u);

    OutcomeLedger ledger(20);
    // Numbers 0 to 9 are sent without waiting and 10 to 19 are synchronous, each on its own
    // thread. Both kinds must get through while the first call is stuck.
    for (std::size_t i = 0; i < 10; ++i)
        connection->send(call("ping", {}, {WireType::Bool}), ledger.onReply(i), ledger.onError(i));
    std::vector<std::thread> others;
    for (std::size_t i = 10; i < 20; ++i)
        others.emplace_back([&, i] {
            connection->sendSynchronously(call("ping", {}, {WireType::Bool}), ledger.onReply(i), ledger.onError(i));
        });
    for (auto& thread : others)
        thread.join();
    ASSERT_TRUE(ledger.waitForAll());
    ledger.expectExactlyOnce(20);
    EXPECT_FALSE(hung.has_value());

    // Closing the connection ends the hanging call at once, once.
    connection->invalidate();
    // Joined before the error is read again, because the waiting thread is the one that sets it.
    waiting.join();
    ASSERT_TRUE(hung.has_value());
    EXPECT_EQ(hung->code, IpcError::Invalidated);
    EXPECT_EQ(connection->pendingCallCount(), 0u);
}

}  // namespace

// A call whose handler still waits on the service's queue when the service
// goes is handled all the same, on an interface the waiting task keeps: the
// task must not reach into the interface the service held (freed by then).
TEST_F(ExactlyOnceTest, AHandlerStillQueuedWhenItsServiceGoesRunsOnItsInterface) {
    // A serial queue runs one task at a time, so the task that waits below holds back every
    // handler queued after it.
    auto queue = DispatchQueue::makeSerial("test.ipc.held");
    std::promise<void> hold;
    std::shared_future<void> held = hold.get_future().share();
    // The task owns a copy of the future, so it can go on waiting whatever happens to the test's
    // own variables.
    queue->async([held] { held.wait(); });
    // Both counters outlive the listener because the authorizer and the handler refer to them, and
    // the handler runs after the listener has gone.
    Counter authorised;
    Counter handled;
    {
        // Moved into the listener below, so the test keeps no reference that would hold the
        // interface alive and hide the problem.
        auto iface = std::make_shared<ExportedInterface>(kEchoInterface);
        iface->on("ping", In<>{}, Out<bool>{}, [&handled](const CallContext&, Reply<bool> reply) {
            handled.add();
            reply(true);
        });
        Error error;
        listener = ServiceListener::make({kEchoService, kEchoPath, "", queue}, std::move(iface),
                                         [&authorised](const CallContext&) {
                                             authorised.add();
                                             return true;
                                         },
                                         &error);
        ASSERT_TRUE(listener) << error.description();
        listener->resume();
    }
    auto connection = connect();
    connection->resume();
    // Both outcomes are ignored. The service is closed before its handler replies, and the test
    // asks only whether the handler runs.
    connection->send(call("ping", {}, {WireType::Bool}), [](Arguments) {}, [](const Error&) {});
    ASSERT_TRUE(authorised.waitFor(1));
    // The loop thread queues the handler right after asking the authorizer;
    // closing the service joins that thread, so the task is queued by now.
    listener.reset();
    // Released only after the listener is gone, so the queued handler is certain to run without
    // the service that queued it.
    hold.set_value();
    EXPECT_TRUE(handled.waitFor(1));
}
