/*
 * Checks timed changes to views, layers and layout rules, with time moved on by driver.advance so
 * that values part way can be compared with numbers. Fades and layer animations keep two values:
 * the model, which is set to its end state at once, and a presentation value that travels there. A
 * rule has just its constant, which itself changes step by step. Starting a new change on
 * something already moving must take over from the value it has reached.
 */
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using std::chrono::milliseconds;

TEST(Animation, AFadeEndsOnTheRunLoopsClock) {
    UITestDriver driver;
    auto view = std::make_shared<View>();
    bool done = false;
    AnimationGroup::run(milliseconds(200), [&](AnimationGroup& g) { g.fade(*view, 0.0); }, [&] { done = true; });
    EXPECT_EQ(view->alpha(), 0.0);  // the model holds the end state at once
    // On screen nothing has changed yet. After 100 of the 200 ms the fade stands at 0.5, so it is
    // linear here.
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1.0);
    driver.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.5);
    EXPECT_FALSE(done);
    driver.advance(milliseconds(100));
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.0);
}

TEST(Animation, LayerFiltersAnimateFromTheValueOnScreen) {
    UITestDriver driver;
    Layer layer;
    // A key path names a filter by the first string of its entry, so "brightness" is used below
    // and not "colorBrightness".
    layer.filters.set({{"gaussianBlur", "gaussianBlur", {{"inputRadius", 50.0}}},
                       {"brightness", "colorBrightness", {{"inputAmount", -0.1}}}});
    const std::string key = "filters.brightness.inputAmount";
    EXPECT_EQ(layer.value(key), -0.1);
    EXPECT_FALSE(layer.value("filters.missing.inputAmount"));
    EXPECT_FALSE(layer.setValue("filters.missing.inputAmount", 1));

    // The animation is given its own start and end; setValue then puts the model at the end value,
    // so that value remains when the animation is gone.
    layer.addAnimation({key, -0.1, -0.25, milliseconds(700), true}, key);
    layer.setValue(key, -0.25);
    driver.advance(milliseconds(350));
    // Half of 700 ms covers half the way: -0.1 - 0.15 / 2 = -0.175.
    const double midway = *layer.presentationValue(key);
    EXPECT_NEAR(midway, -0.175, 1e-9);
    // A second change during the first starts from what is on screen.
    layer.addAnimation({key, *layer.presentationValue(key), 0.0, milliseconds(350), true}, key);
    layer.setValue(key, 0.0);
    // No time has passed since the second animation began, so the screen must show no jump
    // although the model is already 0.
    EXPECT_NEAR(*layer.presentationValue(key), midway, 1e-9);
    EXPECT_NE(layer.animation(key), nullptr);
    driver.advance(milliseconds(350));
    EXPECT_EQ(layer.animation(key), nullptr);
    EXPECT_EQ(layer.presentationValue(key), 0.0);
}

// A rule's constant moves in steps along the timing curve and lands on its
// new value when the time is up, before the completion runs; a second move
// takes over from where the first stands, and the first's steps stop.
TEST(Animation, ARulesConstantMovesAlongTheCurveAndEndsOnTime) {
    UITestDriver driver;
    auto parent = std::make_shared<View>();
    auto child = std::make_shared<View>();
    parent->addSubview(child);
    auto left = child->leftAnchor().equalTo(parent->leftAnchor(), 100);
    left->setActive(true);
    // The move runs from 100 to 0, so -1 cannot be mistaken for a value seen by the completion.
    double atCompletion = -1;
    AnimationGroup::run(
        milliseconds(500),
        [&](AnimationGroup& g) { g.setTiming(AnimationTiming::EaseInEaseOut).move(left, 0); },
        [&] { atCompletion = left->constant(); });
    EXPECT_EQ(left->constant(), 100) << "nothing moves before the first frame";
    driver.advance(milliseconds(100));
    // A linear move would stand at exactly 80 after 100 of 500 ms; the curve must lag behind that.
    const double early = left->constant();
    EXPECT_LT(early, 100);
    EXPECT_GT(early, 80) << "slow at the start";
    // This makes 251 ms, one past the half, so that the step due at half time has been taken. The
    // next advance of 249 ms completes the 500.
    driver.advance(milliseconds(151));
    EXPECT_NEAR(left->constant(), 50, 0.5) << "half way at half the time";
    driver.advance(milliseconds(249));
    EXPECT_EQ(left->constant(), 0);
    EXPECT_EQ(atCompletion, 0);

    AnimationGroup::run(milliseconds(500), [&](AnimationGroup& g) { g.move(left, 200); });
    driver.advance(milliseconds(251));
    // 251 of 500 ms on the way from 0 to 200 gives at most 100.4, within the tolerance.
    const double midway = left->constant();
    EXPECT_NEAR(midway, 100, 0.5) << "linear by default";
    AnimationGroup::run(milliseconds(250), [&](AnimationGroup& g) { g.move(left, 50); });
    driver.advance(milliseconds(125));
    // Half of the second move's 250 ms has gone, so the constant is about (100 + 50) / 2 = 75. The
    // wider tolerance allows for movement in steps.
    EXPECT_NEAR(left->constant(), (midway + 50) / 2, 4);
    // Passes the end of both moves. A step left over from the first would pull the constant
    // towards 200.
    driver.advance(milliseconds(500));
    EXPECT_EQ(left->constant(), 50) << "the first move's later steps do nothing";

    // Without a duration the rule takes its value at once.
    AnimationGroup::run(Duration::zero(), [&](AnimationGroup& g) { g.move(left, 7); });
    EXPECT_EQ(left->constant(), 7);
}

TEST(Animation, AFadeWithoutDurationEndsOneUnderWay) {
    UITestDriver driver;
    auto view = std::make_shared<View>();
    AnimationGroup::run(milliseconds(200), [&](AnimationGroup& g) { g.fade(*view, 0.0); });
    driver.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.5);
    AnimationGroup::run(Duration::zero(), [&](AnimationGroup& g) { g.fade(*view, 1.0); });
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1.0);
    // Reaches the 200 ms at which the first fade would have ended; if it were still running, the
    // alpha would go to 0.
    driver.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1.0);
}

TEST(Animation, TheEaseInEaseOutCurve) {
    struct Case {
        double time, expected;
    };
    // Times outside 0 to 1 are held to the ends: -1 gives 0 and 2 gives 1.
    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{0.5, 0.5}, Case{-1, 0}, Case{2, 1}}) {
        EXPECT_NEAR(AnimationGroup::progressAlong(AnimationTiming::EaseInEaseOut, c.time), c.expected, 1e-6) << c.time;
    }
    // Slow at both ends, quicker than linear through the middle.
    EXPECT_LT(AnimationGroup::progressAlong(AnimationTiming::EaseInEaseOut, 0.1), 0.05);
    EXPECT_GT(AnimationGroup::progressAlong(AnimationTiming::EaseInEaseOut, 0.9), 0.95);
    EXPECT_GT(AnimationGroup::progressAlong(AnimationTiming::EaseInEaseOut, 0.6), 0.6);
    EXPECT_EQ(AnimationGroup::progressAlong(AnimationTiming::Linear, 0.3), 0.3);
}

}  // namespace
}  // namespace platform::ui
