/*
 * Checks the arithmetic behind the first-login progress bar, together with two helpers that turn
 * seconds into a kernel timeout and into words. The progress functions are called directly with
 * plain numbers, so no clock, run loop or window is needed. A countdown tick gives the time left
 * and the bar's value; the slide then takes its step count from the time left and runs the bar on
 * to full. Tables of cases put zero, negative, NaN and huge input beside ordinary values.
 */
#include "flow/flo/FirstLoginOptimizationProgress.h"
#include "platform/locale/TimeRemaining.h"
#include "platform/power/ThrottleOverride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using P = FirstLoginOptimizationProgress;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FirstLoginOptimizationProgress, CountdownTicksOneSecondAtATimeAndNeverDividesByZero) {
    struct Case {
        double remaining, allotted, left, value;
    };
    // The value is the elapsed share after the tick: 50 of 60 becomes 49 left, so (60 - 49) / 60 =
    // 11/60.
    const Case cases[] = {
        {60, 60, 59, 1.0 / 60},  // the first tick, at once
        {50, 60, 49, 11.0 / 60},
        {0.5, 60, 0, 1},         // clamped at 0
        {0, 0, 0, 1},            // no time allotted: full at once
        {kNaN, kNaN, 0, 1},
        {-5, -5, 0, 1},
    };
    for (const Case& c : cases) {
        const P tick = P::countdownTick(c.remaining, c.allotted);
        EXPECT_DOUBLE_EQ(tick.timeRemaining, c.left) << c.remaining << "/" << c.allotted;
        EXPECT_NEAR(tick.progressValue, c.value, 1e-12) << c.remaining << "/" << c.allotted;
    }
}

TEST(FirstLoginOptimizationProgress, SlideTakesOneStepForEachFifteenSecondsLeft) {
    // Only whole fifteens count: 49 / 15 = 3.27 gives 3, and 14.9 gives 0.
    const std::pair<double, int> cases[] = {{49, 3}, {50, 3}, {60, 4}, {45, 3}, {14.9, 0}, {10, 0},
                                            {0, 0},  {-3, 0}, {kNaN, 0}};
    for (auto [remaining, steps] : cases) EXPECT_EQ(P::slideSteps(remaining), steps) << remaining;
    // At this cap the number of updates, steps + 1, still fits in an int.
    EXPECT_EQ(P::slideSteps(1e300), std::numeric_limits<int>::max() - 1);
}

TEST(FirstLoginOptimizationProgress, SlideRunsFromWhereTheCountdownStoppedToFull) {
    // Three steps from 48 s left at 0.2: four updates, evenly spaced.
    const double expectedValues[] = {0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1};
    for (int i = 0; i <= 3; ++i) {
        // Step i adds i/3 of the missing 0.8 and takes off i/3 of the 48 seconds, so step 1 has 32
        // left.
        const P step = P::slideStep(i, 3, 48, 0.2);
        EXPECT_DOUBLE_EQ(step.progressValue, expectedValues[i]) << i;
        EXPECT_DOUBLE_EQ(step.timeRemaining, 48 - 16.0 * i) << i;
    }
    // Fewer than one step: the one update is already full.
    const P only = P::slideStep(0, 0, 10, 0.3);
    EXPECT_DOUBLE_EQ(only.progressValue, 1);
    EXPECT_DOUBLE_EQ(only.timeRemaining, 0);
}

TEST(ThrottleOverride, TimeFromAnotherProcessIsClampedBeforeItReachesTheKernel) {
    // Seconds become nanoseconds. NaN and negative values give 0, and values too large stop at the
    // signed 64-bit maximum although the result is unsigned.
    const std::pair<double, std::uint64_t> cases[] = {
        {60, 60'000'000'000ULL},
        {0.5, 500'000'000ULL},
        {0, 0},
        {-1, 0},
        {kNaN, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
        {1e300, std::numeric_limits<std::int64_t>::max()},
    };
    for (auto [seconds, nanoseconds] : cases)
        EXPECT_EQ(platform::power::throttleOverrideTimeout(seconds), nanoseconds) << seconds;
}

TEST(TimeRemaining, WholeSecondsReadAsWordsOfTheLocale) {
    // Negative time reads as zero, and units that are zero are left out after a larger one: 3600
    // is just "1 hour".
    const std::pair<std::int64_t, const char*> cases[] = {
        {49, "49 seconds"}, {1, "1 second"}, {0, "0 seconds"}, {-4, "0 seconds"}, {65, "1 minute, 5 seconds"},
        {3600, "1 hour"},
    };
    for (auto [seconds, text] : cases) EXPECT_EQ(platform::locale::timeRemainingText(seconds, "en_US"), text) << seconds;
    EXPECT_EQ(platform::locale::timeRemainingText(2, "de_DE"), "2 Sekunden");
}

}  // namespace
