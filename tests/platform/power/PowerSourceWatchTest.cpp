// The power-source watch plays power.plist's timed changes on the process
// clock: each in time order on the watch's queue, a change to the source in
// force tells nobody, bad entries are left out, and nothing comes once the
// watch is gone.

#include "platform/power/PowerSourceWatch.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::power;
using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;

// Builds the Battery dictionary in the shape the facts reader expects, for the starting source as
// well as for a change.
Value battery(bool external, int charge) {
    return Value::dictionary({{"ExternalPower", external}, {"Charge", charge}});
}

// The time is a Value, not a number, so that tests can pass a fraction or a text as well.
Value change(Value seconds, Value source) { return Value::dictionary({{"AfterSeconds", seconds}, {"Battery", source}}); }

class PowerSourceWatchTest : public ::testing::Test {
protected:
    // The manual clock replaces the process clock before a test starts a watch, so time moves only
    // when a test moves it. The destructor takes it out again so that later tests are unaffected.
    PowerSourceWatchTest() { platform::Clock::install(clock); }
    ~PowerSourceWatchTest() override { platform::Clock::install(nullptr); }
    // Advances by the given time, then runs whatever work that left on the main queue, so that
    // expectations see each callback already delivered.
    void pass(platform::Duration d) {
        platform::RunLoop::main().runFor(d);
        platform::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::vector<PowerSource> heard;
};

TEST_F(PowerSourceWatchTest, TimedChangesArriveInOrderOnTheMainQueue) {
    // The entries are deliberately out of time order: 60 seconds stands before 30 and 45.
    const auto facts = PowerFacts::fromDictionary(Dictionary{
        {"Battery", battery(true, 80)},
        {"Changes", Value::array({change(60, battery(false, 40)), change(30, battery(false, 79)),
                                  change(45, battery(false, 79)), change(-1, battery(true, 1)),
                                  change(1.5, battery(true, 2)), change("soon", battery(true, 3))})}});
    ASSERT_EQ(facts.changes.size(), 3u) << "a negative, a fractional and a text time are left out";
    auto watch = PowerSourceWatch::start(facts, [this](const PowerSource& source) { heard.push_back(source); });
    EXPECT_EQ(watch->current().chargePercent, 80);
    // Steps up to one second before the first change at 30 seconds, to show that it does not come
    // early.
    pass(29s);
    EXPECT_TRUE(heard.empty());
    pass(1s);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard.back().externalPowerConnected);
    EXPECT_EQ(heard.back().chargePercent, 79);
    // Reaches 45 seconds, where the entry repeats the source in force since 30.
    pass(15s);
    EXPECT_EQ(heard.size(), 1u) << "the same source again tells nobody";
    pass(15s);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back().chargePercent, 40);
    EXPECT_EQ(watch->current().chargePercent, 40);
}

TEST_F(PowerSourceWatchTest, NothingComesOnceTheWatchIsGone) {
    const auto facts =
        PowerFacts::fromDictionary(Dictionary{{"Changes", Value::array({change(10, battery(false, 50))})}});
    auto watch = PowerSourceWatch::start(facts, [this](const PowerSource& source) { heard.push_back(source); });
    EXPECT_FALSE(watch->current().batteryPresent) << "no battery until the change";
    // Dropped before the change at 10 seconds is due; the 20 seconds that follow would have
    // delivered it.
    watch.reset();
    pass(20s);
    EXPECT_TRUE(heard.empty());
}

}  // namespace
