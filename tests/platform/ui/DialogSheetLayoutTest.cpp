/*
 * Builds a dialog sheet 380 wide with a hidden note and two buttons, then reveals the note and
 * compares the window's height and the frames inside it.
 */
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The sheet's window follows its column, so a note that appears never pushes
// the buttons out of view, and the buttons answer Return and Escape.
TEST(DialogSheetLayout, TheWindowFollowsItsColumnAndKeepsTheButtonsInView) {
    UITestDriver driver;
    DialogSheetLayout layout(380, "Unlock");
    auto first = TextField::wrappingLabel("Type the password of the disk.");
    layout.column().addArrangedSubview(first);
    auto note = TextField::wrappingLabel("The password is not correct. Try again, or cancel to go back.");
    note->hidden.set(true);
    layout.column().addArrangedSubview(note);
    auto ok = std::make_shared<Button>("OK");
    auto cancel = std::make_shared<Button>("Cancel");
    layout.addButtons(ok, cancel);
    // The fit is asked for explicitly, here and again after the note appears. This first height
    // leaves the hidden note out, which gives the later comparison its base.
    layout.fitToContent();
    const Window& window = *layout.window();
    EXPECT_EQ(window.frame().size.width, 380);
    EXPECT_EQ(window.contentView()->accessibilityRole(), AccessibilityRole::Dialog);
    EXPECT_EQ(window.contentView()->accessibilityLabel(), "Unlock");
    // "\r" is the character of Return and "\x1b" that of Escape.
    EXPECT_EQ(ok->keyEquivalent(), "\r");
    EXPECT_EQ(cancel->keyEquivalent(), "\x1b");

    const double before = window.frame().size.height;
    note->hidden.set(false);
    layout.fitToContent();
    EXPECT_GT(window.frame().size.height, before);

    // The frames read below are valid only after layout has run for the new height.
    layout.window()->layoutIfNeeded();
    for (const auto& button : {ok, cancel}) {
        const Rect inWindow = button->frameInWindow();
        EXPECT_GT(inWindow.size.height, 0);
        // y grows downwards: a button's lower edge may not pass the content view's height, and its
        // upper edge may not lie above the note's lower edge.
        EXPECT_LE(inWindow.origin.y + inWindow.size.height, window.contentView()->frame().size.height);
        EXPECT_GE(inWindow.origin.y, note->frameInWindow().origin.y + note->frameInWindow().size.height);
    }
    // OK is the trailing one.
    EXPECT_GT(ok->frameInWindow().origin.x, cancel->frameInWindow().origin.x);
}

}  // namespace
}  // namespace platform::ui
