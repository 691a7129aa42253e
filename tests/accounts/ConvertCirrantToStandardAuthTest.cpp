// The sheets that give a user a login password apart from the cloud
// password: what each entry point checks, what it sends the per-user agent,
// and what its completion receives, including nothing after a refused change
// or a cancel.

#include "accounts/conversion/HXConvertCirrantToStandardAuthWindowController.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using Controller = HXConvertCirrantToStandardAuthWindowController;

// Picks which of the controller's four static entry points present() calls. Convert and Disable
// complete with a bool, Duplicated and Empty with an optional password.
enum class Entry { Convert, Duplicated, Empty, Disable };

// One situation: what the sheet is opened with, what is typed, how the fake agent answers and what
// must come out. An empty outcome means the sheet stays open, and an empty sent means neither
// change operation may reach the agent.
struct Row {
    const char* name;
    Entry entry;
    // Without a value the sheet has to ask for the current password itself, so the test then
    // expects the oldPassword field and types `current` into it.
    std::optional<std::string> cloudPassword;
    const char* current;  // typed into the current-password field, when shown
    const char* newPassword;
    const char* verify;
    // The agent's answer to validateUserPassword. Rows that pass a cloud password keep this true,
    // because a staying sheet is expected to show oldPasswordError exactly when it is false.
    bool currentIsRight;
    // Set as the answer to both change operations, so a row need not say which one its entry point
    // uses; `sent` checks that.
    bool agentChanges;
    // The completion's value ("YES", "NO", a password, "nothing"), or "" while the sheet stays.
    std::string outcome;
    // The error text under the fields, when the sheet stays.
    std::string error;
    // What the agent was sent ("" for nothing), and the (old, new) passwords.
    std::string sent;
    // Compared only when `sent` is not empty. The Empty rows expect an empty old password here
    // although a cloud password was passed in: that one only serves to refuse a duplicate.
    std::pair<std::string, std::string> passwords;
};

// Shares one window and one log capture across all rows of a test. The completions write into
// `outcome` through `this`, so every answer, whatever its type, can be compared as a string.
struct ConversionSheetTest : ::testing::Test {
    platform::ui::UITestDriver driver;
    platform::log::Capture capture;
    std::shared_ptr<platform::ui::Window> window =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 800, 600}, platform::ui::Titled);
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    // No value means that no completion has run. That differs from "nothing", which means a
    // completion ran and received no password.
    std::optional<std::string> outcome;

    void SetUp() override {
        // The expected error messages are the real texts, so they are read from the source tree.
        // The cache is cleared so that texts loaded under an earlier root are not reused.
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        window->makeKeyAndOrderFront();
    }

    // Keeps a missing password missing instead of turning it into an empty one, since the sheet
    // shows the current-password field only in the first case.
    std::optional<platform::Secret> cloud(const Row& row) {
        return row.cloudPassword ? std::optional<platform::Secret>(platform::Secret(*row.cloudPassword)) : std::nullopt;
    }

    // Opens the row's sheet on the shared window and returns at once; the answer reaches `outcome`
    // later, while the run loop is driven. User 501 is the id that the log checks look for.
    void present(const Row& row) {
        auto flag = [this](bool value) { outcome = value ? "YES" : "NO"; };
        auto password = [this](std::optional<platform::Secret> value) {
            outcome = value ? std::string(value->reveal()) : "nothing";
        };
        switch (row.entry) {
            case Entry::Convert: return Controller::presentConvertToStandardAuthForWindow(window, cloud(row), agent, 501, flag);
            case Entry::Duplicated:
                return Controller::presentChangeDuplicatedPasswordWindow(window, cloud(row), agent, 501, password);
            case Entry::Empty: return Controller::presentChangeEmptyPasswordWindow(window, cloud(row), agent, 501, password);
            case Entry::Disable:
                return Controller::presentDisableCirrantAndCirrantAsLoginForWindow(window, cloud(row), agent, 501, flag);
        }
    }

    // Edits the secure field directly with a Secret. A missing field fails the test but returns
    // only from this helper, so the caller carries on with its next step.
    void typeSecret(const char* identifier, const char* text) {
        auto* field = driver.find<platform::ui::SecureTextField>(identifier);
        ASSERT_NE(field, nullptr);
        field->userDidEdit(platform::Secret(text));
    }
};

// Runs every row through the same steps: open, fill in, press, then compare the answer, the
// agent's calls and the state of the sheet.
TEST_F(ConversionSheetTest, EachSheetChecksSendsAndAnswersAsItsSituationWants) {
    const Row rows[] = {
        {"mismatch", Entry::Convert, "cloud", "", "new one", "new ome", true, true, "", "The passwords don’t match.", "", {}},
        {"duplicate of the cloud password", Entry::Convert, "cloud", "", "cloud", "cloud", true, true, "",
         "The new password can’t be your cloud account password.", "", {}},
        {"converted", Entry::Convert, "cloud", "", "new one", "new one", true, true, "YES", "",
         "changeUserToStandardAuthWithCirrantPassword hint", {"cloud", "new one"}},
        {"conversion refused", Entry::Convert, "cloud", "", "new one", "new one", true, false, "NO", "",
         "changeUserToStandardAuthWithCirrantPassword hint", {"cloud", "new one"}},
        {"typed current password converted", Entry::Convert, std::nullopt, "typed", "new one", "new one", true, true,
         "YES", "", "changeUserToStandardAuthWithCirrantPassword hint", {"typed", "new one"}},
        {"wrong current password", Entry::Convert, std::nullopt, "typo", "new one", "new one", false, true, "", "", "",
         {}},
        {"duplicated password changed", Entry::Duplicated, "cloud", "", "new one", "new one", true, true, "new one", "",
         "changeUserToStandardAuthWithCirrantPassword hint", {"cloud", "new one"}},
        {"duplicated password refused", Entry::Duplicated, "cloud", "", "new one", "new one", true, false, "nothing", "",
         "changeUserToStandardAuthWithCirrantPassword hint", {"cloud", "new one"}},
        {"empty password changed", Entry::Empty, "cloud", "", "new one", "new one", true, true, "new one", "",
         "changeUserPasswordWithOldPassword hint", {"", "new one"}},
        {"empty password refused", Entry::Empty, "cloud", "", "new one", "new one", true, false, "nothing", "",
         "changeUserPasswordWithOldPassword hint", {"", "new one"}},
        {"empty sheet refuses the cloud password too", Entry::Empty, "cloud", "", "cloud", "cloud", true, true, "",
         "The new password can’t be your cloud account password.", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new agent for each row starts with no recorded calls, so the count of 0 or 1 below and
        // the last password pair belong to this row alone.
        agent = std::make_shared<fakes::FakeUserAgent>();
        agent->answers.set("validateUserPassword", row.currentIsRight);
        agent->answers.set("changeUserToStandardAuthWithCirrantPassword", row.agentChanges);
        agent->answers.set("changeUserPasswordWithOldPassword", row.agentChanges);
        // A sheet that stayed open in the row before was ended by hand, which also runs its
        // completion. Without this reset that late answer would be taken for this row's.
        outcome.reset();
        present(row);
        driver.runUntilIdle();
        ASSERT_TRUE(driver.exists("changedPassword"));
        EXPECT_EQ(driver.isShown("oldPassword"), !row.cloudPassword);
        // The button must stay disabled until the verify field is filled too, so it is checked
        // here with nothing typed and again after the new password alone.
        EXPECT_FALSE(driver.isEnabled("useSeparatePassword"));
        if (!row.cloudPassword) typeSecret("oldPassword", row.current);
        typeSecret("changedPassword", row.newPassword);
        EXPECT_FALSE(driver.isEnabled("useSeparatePassword"));
        typeSecret("verifyPassword", row.verify);
        ASSERT_TRUE(driver.type("passwordHint", "hint"));
        // The press must work for mismatched entries as well: "new one" against "new ome" enables
        // the button, and the difference is reported only after the press.
        ASSERT_TRUE(driver.press("useSeparatePassword"));
        driver.runUntilIdle();
        // The current password is checked off the main thread.
        if (!row.cloudPassword) {
            // Either ending stops the wait: the completion for "typed", the error for "typo". The
            // field's existence is tested first because a successful change takes the sheet away.
            EXPECT_TRUE(testing_support::pumpUntil([&] {
                return outcome.has_value() || (driver.exists("oldPasswordError") && driver.isShown("oldPasswordError"));
            }));
        }

        EXPECT_EQ(outcome.value_or(""), row.outcome);
        // Adds up both change operations, so a call to the wrong one also counts. A refusal by the
        // agent still expects 1, since the request was sent.
        EXPECT_EQ(agent->calls.countOperation("changeUserToStandardAuthWithCirrantPassword") +
                      agent->calls.countOperation("changeUserPasswordWithOldPassword"),
                  row.sent.empty() ? 0u : 1u);
        if (!row.sent.empty()) {
            // The recorded line is the operation followed by the hint typed above, so this shows
            // both that the right operation was used and that the hint went with it.
            EXPECT_TRUE(agent->calls.contains(row.sent));
            EXPECT_EQ(agent->lastPasswordChange(), row.passwords);
        }
        if (row.outcome.empty()) {
            // The sheet stays, with its message, to be corrected.
            EXPECT_TRUE(driver.exists("changedPassword"));
            // The wrong current password has no text in this field; its message is the
            // oldPasswordError checked below.
            if (!row.error.empty()) {
                EXPECT_EQ(driver.text("passwordsDoNotMatchError"), row.error);
            }
            EXPECT_EQ(driver.isShown("oldPasswordError"), !row.currentIsRight);
            EXPECT_TRUE(driver.isEnabled("changedPassword"));
            // Frees the window for the next row, which presents its own sheet on it.
            window->endSheet(*window->attachedSheet(), 0);
            driver.runUntilIdle();
        } else {
            EXPECT_FALSE(driver.exists("changedPassword"));
        }
        EXPECT_FALSE(capture.contains("new one"));
    }
    // The capture spans the whole loop, so these lines are looked for once at the end. They come
    // from the "typo" row, a refused conversion and the accepted change of an empty password.
    EXPECT_TRUE(capture.contains("validated user 501 password: failure"));
    EXPECT_TRUE(capture.contains("Change user 501 to standard auth: failure"));
    EXPECT_TRUE(capture.contains("Change user 501 password: success"));
}

// A cancelled sheet must still complete, so that its caller is not left waiting: "nothing" where a
// password is expected and "NO" where a flag is.
TEST_F(ConversionSheetTest, CancelAnswersNoPasswordAndNoSuccess) {
    const Row rows[] = {
        {"duplicated", Entry::Duplicated, "cloud", "", "", "", true, true, "nothing", "", "", {}},
        {"converted", Entry::Convert, "cloud", "", "", "", true, true, "NO", "", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outcome.reset();
        present(row);
        driver.runUntilIdle();
        // Leaves a half-finished entry behind, to show that ending the sheet neither sends it nor
        // hands it to the completion.
        typeSecret("changedPassword", "half typed");
        auto* sheet = window->attachedSheet();
        ASSERT_NE(sheet, nullptr);
        // What Cancel does: the sheet ends without asking the agent.
        window->endSheet(*sheet, 0);
        driver.runUntilIdle();
        EXPECT_EQ(outcome.value_or(""), row.outcome);
    }
    // Both rows share the fixture's agent, so one check covers them, and it rules out validation
    // calls as well as changes.
    EXPECT_TRUE(agent->calls.lines().empty());
}

// Disable asks for confirmation before any password field appears. Cancelling the alert answers
// "NO" by itself; confirming leads to the same sheet as the other entries. Only the entry and the
// cloud password of this row are used.
TEST_F(ConversionSheetTest, TheAlertComesFirstWhenTheCloudPasswordStopsBeingTheLogin) {
    const Row stop{"stop", Entry::Disable, "cloud", "", "", "", true, true, "", "", "", {}};
    present(stop);
    driver.runUntilIdle();
    ASSERT_TRUE(driver.exists("Stop using your cloud account password to log in?"));
    ASSERT_TRUE(driver.press("Cancel"));
    driver.runUntilIdle();
    EXPECT_EQ(outcome, "NO");
    EXPECT_FALSE(driver.exists("changedPassword"));

    // Clears the "NO" of the cancelled alert, so that the final "YES" can come only from the
    // second run.
    outcome.reset();
    agent->answers.set("changeUserToStandardAuthWithCirrantPassword", true);
    present(stop);
    driver.runUntilIdle();
    ASSERT_TRUE(driver.press("Stop Using"));
    driver.runUntilIdle();
    ASSERT_TRUE(driver.exists("changedPassword"));
    typeSecret("changedPassword", "new one");
    typeSecret("verifyPassword", "new one");
    // No hint was typed this time, and the button still has to work: only the two password fields
    // are required.
    ASSERT_TRUE(driver.press("useSeparatePassword"));
    driver.runUntilIdle();
    EXPECT_EQ(outcome, "YES");
}

}  // namespace
