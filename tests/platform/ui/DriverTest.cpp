/*
 * Tests the test driver itself: how it finds views, and how it reports one that is missing, of
 * another type or unable to take input. Such a problem has to be a recorded test failure with a
 * useful message plus a plain return value, never a crash. EXPECT_NONFATAL_FAILURE catches that
 * failure and checks its text.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Members are built in the order they are declared, so the driver exists before the window and
// button and is destroyed after them.
struct DriverFixture : ::testing::Test {
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 400, 300}, Titled);
    std::shared_ptr<Button> button = std::make_shared<Button>("Continue");

    void SetUp() override {
        button->accessibilityIdentifier.set("Next Button");
        button->frame.set({300, 250, 90, 30});
        window->contentView()->addSubview(button);
        // The label gets no identifier, so it can be found only by its text; the button can be
        // found by either.
        auto label = TextField::label("Choose a network");
        label->frame.set({10, 10, 200, 20});
        window->contentView()->addSubview(label);
        window->makeKeyAndOrderFront();
    }
};

TEST_F(DriverFixture, FindsByIdentifierOrByWhatIsShown) {
    EXPECT_EQ(driver.find("Next Button"), button.get());
    EXPECT_EQ(driver.find("Continue"), button.get());
    EXPECT_EQ(driver.text("Choose a network"), "Choose a network");
    EXPECT_NE(driver.find<Button>("Next Button"), nullptr);
    EXPECT_TRUE(driver.isShown("Next Button"));
}

TEST_F(DriverFixture, FindsInAPaneThatIsNotShownYet) {
    auto pane = std::make_shared<View>();
    auto field = std::make_shared<TextField>();
    field->accessibilityIdentifier.set("name");
    pane->addSubview(field);
    // findIn searches the tree it is handed, while exists does not see the pane because it was
    // never put in a window.
    EXPECT_EQ(driver.findIn(*pane, "name"), field.get());
    EXPECT_FALSE(driver.exists("name"));
    EXPECT_NONFATAL_FAILURE(driver.findIn(*pane, "other"), "identifier or name 'other'");
}

TEST_F(DriverFixture, AMissingViewIsAClearFailureNotACrash) {
    // The macro accepts exactly one failure, so the inner EXPECT_EQ must itself pass: the one
    // failure is the driver's, and the result is still null.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(driver.find("No Such Button"), nullptr),
                            "No view has the identifier or name 'No Such Button'");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(driver.press("No Such Button")), "Next Button");  // the dump lists what is there
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(driver.text("Missing"), ""), "Missing");
    // The view exists but is not a TextField, so the message names its real type.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(driver.find<TextField>("Next Button"), nullptr), "is a Button");
}

TEST_F(DriverFixture, ActingOnADisabledOrHiddenViewFails) {
    button->enabled.set(false);
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(driver.press("Next Button")), "it is disabled");
    // Enabled again so that being hidden is the sole reason left for the next refusal.
    button->enabled.set(true);
    button->hidden.set(true);
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(driver.click("Next Button")), "it is not shown");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(driver.selectRow("Choose a network", 0)), "is a Label");
}

TEST_F(DriverFixture, WaitsOnTheRunLoopWithoutSleeping) {
    bool fired = false;
    platform::DispatchQueue::main()->asyncAfter(std::chrono::seconds(3), [&] { fired = true; });
    // The block is due in 3 seconds of the run loop's time, and the wait turns the loop until it
    // has run.
    EXPECT_TRUE(driver.waitUntil([&] { return fired; }));
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(driver.waitUntil([] { return false; }, std::chrono::seconds(1))),
                            "did not hold");
}

}  // namespace
}  // namespace platform::ui
