/*
 * Exercises properties, the bindings between them and the signals that carry changes. A set that
 * changes the value reaches observers and bound properties; a change made on another thread
 * reaches a main-thread property only once the main run loop has run. The property tests call
 * RunLoop::main() before they make a property.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Property.h"
#include "platform/ui/Signal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform::ui {
namespace {

TEST(Property, ObserversHearOnlyRealChangesInOrder) {
    RunLoop::main();
    Property<std::string> p{"a"};
    std::vector<std::string> seen;
    auto first = p.observe([&](const std::string& v) { seen.push_back("1:" + v); });
    auto second = p.observe([&](const std::string& v) { seen.push_back("2:" + v); });
    p.set("a");  // no change
    p.set("b");
    second.cancel();
    p.set("c");
    EXPECT_EQ(seen, (std::vector<std::string>{"1:b", "2:b", "1:c"}));
    EXPECT_EQ(p(), "c");
}

TEST(Property, BindingFollowsTheSourceUntilUnboundOrReplaced) {
    RunLoop::main();
    Property<bool> source{true, Affinity::AnyThread};
    Property<bool> other{false, Affinity::AnyThread};
    Property<bool> target{false};
    target.bind(source);
    EXPECT_TRUE(target());  // takes the value at once
    source.set(false);
    EXPECT_FALSE(target());
    // From here on only the new source counts, so setting the first to true leaves the target
    // false.
    target.bind(other);  // replaces the first binding
    source.set(true);
    EXPECT_FALSE(target());
    other.set(true);
    EXPECT_TRUE(target());
    target.unbind();
    other.set(false);
    // Unbinding keeps the last value received.
    EXPECT_TRUE(target());
}

TEST(Property, EitherSideOfABindingMayGoFirst) {
    RunLoop::main();
    auto source = std::make_unique<Property<int>>(1, Affinity::AnyThread);
    auto target = std::make_unique<Property<int>>(0);
    target->bind(*source);
    target.reset();
    source->set(2);  // nobody to tell; no crash
    auto target2 = std::make_unique<Property<int>>(0);
    target2->bind(*source);
    // The target outlives its source here and must still accept values of its own.
    source.reset();
    target2->set(5);
    EXPECT_EQ((*target2)(), 5);
}

TEST(Property, AChangeOffTheMainThreadReachesABoundControlOnTheMainQueue) {
    RunLoop::main();
    Property<std::string> model{"old", Affinity::AnyThread};
    Property<std::string> control{""};
    control.bind(model);
    std::thread worker([&] { model.set("new"); });
    // After the join the model has certainly changed, so the old value below shows that delivery
    // is waiting in the queue.
    worker.join();
    EXPECT_EQ(control(), "old");  // not touched off the main thread
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(control(), "new");
}

TEST(Signal, AnObserverDisconnectedDuringDeliveryIsNotCalledAgain) {
    Signal<int> signal;
    std::vector<int> calls;
    // Declared ahead of the first observer, whose callback captures it by reference, and filled in
    // afterwards.
    Subscription second;
    auto first = signal.connect([&](const int& v) {
        calls.push_back(v);
        second.cancel();
    });
    second = signal.connect([&](const int& v) { calls.push_back(100 + v); });
    signal.emit(1);
    signal.emit(2);
    // The first observer cancels the second during emit(1), so 101 never appears. Cancelling again
    // during emit(2) changes nothing.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(signal.connectionCount(), 1u);
}

}  // namespace
}  // namespace platform::ui
