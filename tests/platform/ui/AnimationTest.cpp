#include "platform/ui/AnimationGroup.h"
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
    layer.filters.set({{"gaussianBlur", "gaussianBlur", {{"inputRadius", 50.0}}},
                       {"brightness", "colorBrightness", {{"inputAmount", -0.1}}}});
    const std::string key = "filters.brightness.inputAmount";
    EXPECT_EQ(layer.value(key), -0.1);
    EXPECT_FALSE(layer.value("filters.missing.inputAmount"));
    EXPECT_FALSE(layer.setValue("filters.missing.inputAmount", 1));

    layer.addAnimation({key, -0.1, -0.25, milliseconds(700), true}, key);
    layer.setValue(key, -0.25);
    driver.advance(milliseconds(350));
    const double midway = *layer.presentationValue(key);
    EXPECT_NEAR(midway, -0.175, 1e-9);
    // A second change during the first starts from what is on screen.
    layer.addAnimation({key, *layer.presentationValue(key), 0.0, milliseconds(350), true}, key);
    layer.setValue(key, 0.0);
    EXPECT_NEAR(*layer.presentationValue(key), midway, 1e-9);
    EXPECT_NE(layer.animation(key), nullptr);
    driver.advance(milliseconds(350));
    EXPECT_EQ(layer.animation(key), nullptr);
    EXPECT_EQ(layer.presentationValue(key), 0.0);
}

}  // namespace
}  // namespace platform::ui
