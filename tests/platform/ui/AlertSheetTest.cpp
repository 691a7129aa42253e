/*
 * Runs alerts and sheets to their end through a UITestDriver. runModal does not return until
 * something answers the alert, so a modal test arranges the answer first: answerNextModal names a
 * button, or a block queued on the main dispatch queue runs inside the modal loop and acts there.
 * A sheet does not block: beginSheet returns at once and the handler gets the code when the sheet
 * ends. The driver is made before the windows and alerts in each test.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

// The order of the two calls to addButton matters: Recover comes first, so it is the default
// button and answers AlertFirstButton, while Shut Down answers AlertSecondButton. The tests reach
// them as buttons()[0] and buttons()[1].
std::shared_ptr<Alert> twoButtonAlert() {
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Setup can't continue");
    alert->setInformativeText("Choose what to do.");
    alert->setAlertStyle(AlertStyle::Critical);
    alert->addButton("Recover");
    alert->addButton("Shut Down");
    return alert;
}

TEST(Alert, RunModalAnswersTheNumberOfThePressedButton) {
    struct Case {
        const char* press;
        long expected;
    };
    for (const auto& c : {Case{"Recover", ModalResponse::AlertFirstButton}, Case{"Shut Down", ModalResponse::AlertSecondButton}}) {
        SCOPED_TRACE(c.press);
        UITestDriver driver;
        auto alert = twoButtonAlert();
        // This has to come before runModal, which gives control back only after the answer.
        driver.answerNextModal(c.press);
        EXPECT_EQ(alert->runModal(), c.expected);
        EXPECT_FALSE(alert->window().isVisible());
    }
}

TEST(Alert, TheFocusStartsOnTheDefaultButtonAndNeverOnADestructiveOne) {
    struct Case {
        const char* what;
        bool firstKeepsReturn;
        bool firstDestructive;
        bool secondDestructive;
        const char* focused;
    };
    // In the third row Recover has lost its key and is destructive, so the focus falls to Shut
    // Down. In the fourth both are destructive, no button has the focus and the expected title is
    // empty.
    const std::vector<Case> cases = {
        {"the default button", true, false, false, "Recover"},
        {"a default button even when destructive", true, true, false, "Recover"},
        {"no default: the first safe one", false, true, false, "Shut Down"},
        {"no safe one: none", false, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UITestDriver driver;
        auto alert = twoButtonAlert();
        if (!c.firstKeepsReturn) alert->buttons()[0]->keyEquivalent.set("");
        alert->buttons()[0]->hasDestructiveAction.set(c.firstDestructive);
        alert->buttons()[1]->hasDestructiveAction.set(c.secondDestructive);
        // No row expects "?", so a block that never ran cannot pass for the empty title of the
        // last row.
        std::string focused = "?";
        // Queued here but run by the modal loop, when the alert is up and its first responder is
        // set. The captured references stay valid because runModal returns within this pass of the
        // loop.
        platform::DispatchQueue::main()->async([&] {
            auto* b = dynamic_cast<Button*>(alert->window().firstResponder());
            focused = b ? b->title() : "";
            // Space presses the focused button only.
            EXPECT_EQ(driver.sendKey(Key::Space), b != nullptr);
            // With no button focused Space ends nothing, so the alert is ended by title. That is
            // why the last row also answers AlertSecondButton.
            if (!b) driver.press("Shut Down");
        });
        const long answer = alert->runModal();
        EXPECT_EQ(focused, c.focused);
        EXPECT_EQ(answer, std::string(c.focused) == "Recover" ? ModalResponse::AlertFirstButton : ModalResponse::AlertSecondButton);
    }
}

TEST(Alert, ReturnPressesTheDefaultButtonUnlessItsKeyIsCleared) {
    UITestDriver driver;
    auto alert = twoButtonAlert();
    platform::DispatchQueue::main()->async([&] { driver.sendKey(Key::Return); });
    EXPECT_EQ(alert->runModal(), ModalResponse::AlertFirstButton);

    // The same key now has no taker, so the alert is still running when Shut Down is pressed. Had
    // Return reached Recover, the answer would be AlertFirstButton.
    auto guarded = twoButtonAlert();
    guarded->buttons()[0]->keyEquivalent.set("");
    guarded->buttons()[0]->hasDestructiveAction.set(true);
    platform::DispatchQueue::main()->async([&] {
        EXPECT_FALSE(driver.sendKey(Key::Return));  // nothing takes Return now
        EXPECT_TRUE(driver.press("Shut Down"));
    });
    EXPECT_EQ(guarded->runModal(), ModalResponse::AlertSecondButton);
}

TEST(Alert, WhileItRunsOtherWindowsTakeNoInput) {
    UITestDriver driver;
    auto behind = std::make_shared<Window>(Rect{0, 0, 400, 300}, Titled);
    int clicks = 0;
    auto button = std::make_shared<Button>("Behind", [&](Control&) { ++clicks; });
    button->frame.set({10, 10, 80, 30});
    behind->contentView()->addSubview(button);
    behind->level.set(20);  // a high window, like a setup window
    behind->makeKeyAndOrderFront();
    auto alert = twoButtonAlert();
    platform::DispatchQueue::main()->async([&] {
        // The alert has to be in front even of a window at level 20.
        EXPECT_EQ(driver.frontWindow(), &alert->window());
        EXPECT_TRUE(alert->window().isKey());
        EXPECT_FALSE(button->performClick());
        // The point {20, 20} lies inside the button's frame {10, 10, 80, 30}, so the event would
        // be a press on it if the window took input.
        EXPECT_FALSE(behind->sendEvent(Event::mouseDown({20, 20})));
        EXPECT_EQ(driver.text("Alert Message"), "Setup can't continue");
        driver.press("Recover");
    });
    alert->runModal();
    EXPECT_EQ(clicks, 0);
    // Input comes back once the alert has ended. The count is checked before this line because
    // this click raises it to 1.
    EXPECT_TRUE(button->performClick());
}

TEST(Alert, AnAlertWithNothingToAnswerItEndsInsteadOfHanging) {
    UITestDriver driver;
    auto alert = twoButtonAlert();
    // Neither an answer nor a queued block exists, so the modal loop would wait for ever; it
    // returns Abort instead.
    EXPECT_EQ(alert->runModal(), ModalResponse::Abort);
}

TEST(Sheet, EndingASheetHandsItsCodeToTheHandlerAndQueuedSheetsFollow) {
    UITestDriver driver;
    auto parent = std::make_shared<Window>(Rect{100, 100, 800, 600}, Titled);
    parent->makeKeyAndOrderFront();
    auto first = std::make_shared<Window>(Rect{0, 0, 300, 200}, Titled);
    auto second = std::make_shared<Window>(Rect{0, 0, 300, 200}, Titled);
    std::vector<long> codes;
    parent->beginSheet(first, [&](long code) { codes.push_back(code); });
    // Adding 100 tells the two handlers apart: ending the second sheet with 0 records 100, the
    // first with 1 records 1.
    parent->beginSheet(second, [&](long code) { codes.push_back(100 + code); });
    EXPECT_EQ(parent->attachedSheet(), first.get());
    EXPECT_EQ(first->sheetParent(), parent.get());
    // x is 100 + (800 - 300) / 2 = 350 and y is the parent's own 100; the origin {0, 0} the sheet
    // was made with is replaced.
    EXPECT_EQ(first->frame().origin, (Point{350, 100}));  // centred along the parent's top edge
    EXPECT_TRUE(first->isKey());
    EXPECT_FALSE(driver.app().acceptsInput(*parent));
    // The waiting sheet is attached within this call, with no turn of the run loop between.
    parent->endSheet(*first, 1);
    EXPECT_EQ(parent->attachedSheet(), second.get());
    parent->endSheet(*second, 0);
    EXPECT_EQ(codes, (std::vector<long>{1, 100}));
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_TRUE(parent->isKey());
    EXPECT_TRUE(driver.app().acceptsInput(*parent));
}

TEST(Sheet, AnAlertSheetAnswersItsHandlerAndKeepsItselfAlive) {
    UITestDriver driver;
    auto parent = std::make_shared<Window>(Rect{100, 100, 800, 600}, Titled);
    parent->makeKeyAndOrderFront();
    long answer = 0;
    {
        auto alert = twoButtonAlert();
        alert->beginSheetModal(*parent, [&](long code) { answer = code; });
    }  // only the sheet holds the alert now
    EXPECT_EQ(parent->viewDimmedBehindSheet(), parent->contentView());
    EXPECT_TRUE(driver.press("Shut Down"));
    EXPECT_EQ(answer, ModalResponse::AlertSecondButton);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}

}  // namespace
}  // namespace platform::ui
