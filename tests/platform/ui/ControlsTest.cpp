/*
 * Drives buttons, radio groups, text fields, pop-up buttons and progress indicators both directly
 * and through UITestDriver, which finds them by accessibility identifier or visible text. Controls
 * that the driver acts on sit in a window that has been shown, usually by way of Pane. The tests
 * tell changes made by code from those made by a person, and compare what a control holds with
 * what it shows to accessibility.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// A 600 by 400 window to put controls in. Call add for each view first and show last; show also
// makes the window key, which typing through the driver relies on.
struct Pane {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 600, 400}, Titled);
    void add(const std::shared_ptr<View>& v, Rect frame) {
        v->frame.set(frame);
        window->contentView()->addSubview(v);
    }
    void show() { window->makeKeyAndOrderFront(); }
};

TEST(Button, AClickRunsTheActionOnlyWhenTheButtonTakesInput) {
    UITestDriver driver;
    Pane pane;
    int clicks = 0;
    auto button = std::make_shared<Button>("Continue", [&](Control&) { ++clicks; });
    button->accessibilityIdentifier.set("Next Button");
    // The button sits inside bar rather than directly in the content view, so that a block on a
    // container can be tried too.
    auto bar = std::make_shared<View>();
    pane.add(bar, {0, 340, 600, 60});
    bar->addSubview(button);
    button->frame.set({500, 10, 90, 30});
    pane.show();

    struct Case {
        const char* what;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    // Each undo restores what its apply changed, so one block at a time is in force and the button
    // works again after the loop.
    const std::vector<Case> blocked = {
        {"disabled", [&] { button->enabled.set(false); }, [&] { button->enabled.set(true); }},
        {"hidden", [&] { button->hidden.set(true); }, [&] { button->hidden.set(false); }},
        {"container off", [&] { bar->interactionEnabled.set(false); }, [&] { bar->interactionEnabled.set(true); }},
    };
    EXPECT_TRUE(button->performClick());
    for (const auto& c : blocked) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_FALSE(button->performClick());
        c.undo();
    }
    EXPECT_TRUE(driver.click("Next Button"));
    // One click from performClick and one from the driver; the three refused clicks add nothing.
    EXPECT_EQ(clicks, 2);
}

TEST(Button, AnActionMayClearItselfWhileItRuns) {
    UITestDriver driver;
    auto button = std::make_shared<Button>("Continue");
    int runs = 0;
    // The string lives inside the action itself. Clearing the action from within must not destroy
    // the closure that is still running, or the comparison after it would read a dead string.
    button->setAction([&, captured = std::string("still here")](Control& sender) {
        sender.setAction(nullptr);  // the window controller does this to stop double clicks
        EXPECT_EQ(captured, "still here");
        ++runs;
    });
    EXPECT_TRUE(button->performClick());
    // The button still takes input, so the click returns true although no action is left to run.
    EXPECT_TRUE(button->performClick());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(button->hasAction());
}

TEST(Button, CheckboxesAndRadioButtonsKeepAState) {
    UITestDriver driver;
    auto box = Button::checkbox("Share");
    EXPECT_EQ(box->accessibilityRole(), AccessibilityRole::CheckBox);
    box->performClick();
    EXPECT_EQ(box->state(), ControlState::On);
    EXPECT_EQ(box->accessibilityValue(), "1");
    box->performClick();
    EXPECT_EQ(box->state(), ControlState::Off);

    Pane pane;
    auto group = std::make_shared<RadioGroup>(std::vector<std::string>{"Never", "Always"});
    group->accessibilityIdentifier.set("mode");
    // Not a valid index, so the 1 checked below can come only from the action.
    long chosen = -1;
    // The cast relies on the group, not the single radio button, being the sender.
    group->setAction([&](Control& c) { chosen = static_cast<RadioGroup&>(c).selectedIndex(); });
    pane.add(group, {10, 10, 200, 60});
    pane.show();
    EXPECT_TRUE(driver.choose("mode", "Always"));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(group->button(1)->state(), ControlState::On);
    // Choosing one button turns the other off, which keeps a single selection in the group.
    EXPECT_EQ(group->button(0)->state(), ControlState::Off);
    EXPECT_EQ(group->accessibilityValue(), "Always");
}

TEST(TextField, TypingEditsAndReportsOnlyThePersonsChanges) {
    UITestDriver driver;
    Pane pane;
    auto field = std::make_shared<TextField>();
    field->accessibilityIdentifier.set("name");
    int edits = 0;
    auto sub = field->textDidChange.connect([&] { ++edits; });
    pane.add(field, {10, 10, 200, 24});
    pane.show();
    field->stringValue.set("Jo");  // by code: no notice
    EXPECT_EQ(edits, 0);
    EXPECT_TRUE(driver.type("name", "é x"));
    EXPECT_EQ(field->stringValue(), "Joé x");
    driver.sendKey(Key::Backspace);
    EXPECT_EQ(field->stringValue(), "Joé ");
    // Three characters typed and one deleted make 4. The "é" takes two bytes in UTF-8 but counts
    // as one edit, and the value set by code counts as none.
    EXPECT_EQ(edits, 4);
    EXPECT_EQ(driver.text("name"), "Joé ");
    EXPECT_EQ(field->accessibilityValue(), "Joé ");
    auto label = TextField::label("Hello");
    EXPECT_EQ(label->accessibilityRole(), AccessibilityRole::StaticText);
    EXPECT_EQ(label->accessibilityName(), "Hello");
    EXPECT_FALSE(label->acceptsFirstResponder());
}

TEST(SecureTextField, ItsTextNeverAppearsInTheTreeDescriptionsOrLogs) {
    UITestDriver driver;
    // Capturing starts before the field exists, so log lines written while it is made and typed
    // into are included.
    platform::log::Capture capture;
    Pane pane;
    auto field = std::make_shared<SecureTextField>();
    field->accessibilityIdentifier.set("password");
    field->placeholder.set("Required");
    pane.add(field, {10, 10, 200, 24});
    pane.show();
    ASSERT_TRUE(driver.type("password", "hunter2"));
    // reveal is the explicit way to the plain text; the test needs it to prove that the typing
    // arrived.
    EXPECT_EQ(field->secret().reveal(), "hunter2");
    EXPECT_EQ(field->length(), 7u);
    driver.sendKey(Key::Backspace);
    EXPECT_EQ(field->secret().reveal(), "hunter");

    // Gathers the ways the text could get out, formatting the secret with fmt among them. The
    // search is for "hunter", which is what the field holds after the deletion and also the start
    // of what was typed.
    const std::vector<std::string> exposed = {
        field->accessibilityValue(), field->accessibilityName(), field->displayedText(), field->description(),
        driver.text("password"), driver.describe(), fmt::format("{}", field->secret())};
    for (const auto& text : exposed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("hunter"), std::string::npos);
    }
    // Six bullets, one for each character left of the seven typed.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    // With no label set, the name comes from the placeholder and not from the content.
    EXPECT_EQ(field->accessibilityName(), "Required");
    for (const auto& line : capture.texts()) EXPECT_EQ(line.find("hunter"), std::string::npos);
}

TEST(PopUpButton, ChoosingSelectsAndSendsTheAction) {
    UITestDriver driver;
    Pane pane;
    auto popup = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Français"});
    popup->accessibilityIdentifier.set("language");
    std::string picked;
    popup->setAction([&](Control& c) { picked = static_cast<PopUpButton&>(c).titleOfSelectedItem(); });
    pane.add(popup, {10, 10, 200, 24});
    pane.show();
    // Nothing has been chosen yet, so the first item is the selected one.
    EXPECT_EQ(driver.text("language"), "English");
    EXPECT_TRUE(driver.choose("language", "Français"));
    EXPECT_EQ(picked, "Français");
    EXPECT_EQ(popup->accessibilityValue(), "Français");
    // A click opens its menu, from which the person chooses.
    EXPECT_TRUE(driver.click("language"));
    // ASSERT stops the test here, since choosing from a menu that did not open would make the
    // checks below meaningless.
    ASSERT_NE(driver.app().openMenu(), nullptr);
    EXPECT_TRUE(driver.chooseMenuItem("English"));
    EXPECT_EQ(picked, "English");
    EXPECT_EQ(driver.app().openMenu(), nullptr);
}

TEST(ProgressIndicator, ASpinnerShowsOnlyWhileItAnimates) {
    UITestDriver driver;
    ProgressIndicator spinner;
    EXPECT_FALSE(spinner.isShowing());
    spinner.startAnimation();
    EXPECT_TRUE(spinner.isShowing());
    // Animation is still on, but a hidden spinner does not count as showing.
    spinner.hidden.set(true);
    EXPECT_FALSE(spinner.isShowing());
    // A determinate bar shows without startAnimation, unlike the spinner, and reports its value as
    // a percentage: 25 becomes "25%".
    ProgressIndicator bar(ProgressStyle::Bar);
    bar.indeterminate.set(false);
    bar.doubleValue.set(25);
    EXPECT_TRUE(bar.isShowing());
    EXPECT_EQ(bar.accessibilityValue(), "25%");
}

}  // namespace
}  // namespace platform::ui
