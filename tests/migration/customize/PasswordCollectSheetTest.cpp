// The password sheet on the setup window, driven as a person does: it opens
// empty for each user, refuses a password the policy rejects (showing the
// policy) or a repetition that differs, and closes only through a good
// password, which then goes into the user object with its temporary flag.

#include "CustomizeFixture.h"

#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"

#include <gtest/gtest.h>

namespace {

using namespace customize_testing;
using Sheet = MigrationCustomizePasswordCollectWindowController;
using platform::Secret;
using platform::migration::IncomingUser;

// Drives one password sheet through typed text and button presses on a host window, then reads the
// outcome from the controls, a callback counter and the user objects. A test opens the sheet for a
// user, enters a password with its repetition, and checks whether the sheet closed and what the
// user now holds. The same sheet object serves both users of a test, so anything left over from
// the first would show for the second. The policy list is written before a sheet opens, and the
// test that does without it removes it before opening.
class PasswordCollectSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory's policy: at least 8 characters.
        host.harness.root.write("/var/lib/arvenel/directory/password-policy.plist",
                                platform::plist::serialize(platform::Value::dictionary({{"minChars", 8}})));
    }
    void open(const std::shared_ptr<IncomingUser>& user) {
        // The completion does nothing but count, and the count runs on over several openings in
        // one test, so two accepted users give 2.
        sheet->collectPasswordForUser(user, host.window(), [this] { ++callbacks; });
        host.harness.driver.runUntilIdle();
    }
    // Types the password and its repetition and presses Set Password.
    void enter(const char* password, const char* verify, bool temporary = false) {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on
        // to its own checks.
        ASSERT_TRUE(host.harness.driver.type(Sheet::kPasswordField, password));
        ASSERT_TRUE(host.harness.driver.type(Sheet::kVerifyField, verify));
        // The press turns the box on because it starts off, which the second-user test checks
        // after a first user had switched it on.
        if (temporary) {
            ASSERT_TRUE(host.harness.driver.press(Sheet::kTemporaryCheckbox));
        }
        ASSERT_TRUE(host.harness.driver.press(Sheet::kSetPasswordButton));
        host.harness.driver.runUntilIdle();
    }
    bool shown() { return host.harness.driver.exists(Sheet::kSetPasswordButton); }
    std::string text(const char* id) { return host.harness.driver.text(id); }

    // Declared before the sheet, so the fixture drops its reference to the sheet while the host
    // still exists.
    SheetHost host;
    std::shared_ptr<Sheet> sheet = std::make_shared<Sheet>();
    std::shared_ptr<IncomingUser> ada = std::make_shared<IncomingUser>("ada", "Ada Lovelace", true, thisComputersAccounts());
    std::shared_ptr<IncomingUser> linus =
        std::make_shared<IncomingUser>("linus", "Linus Torvalds", false, thisComputersAccounts());
    int callbacks = 0;
};

TEST_F(PasswordCollectSheetTest, AnAcceptedPasswordClosesTheSheetOnceAndReachesOnlyTheUser) {
    open(ada);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(Sheet::kInstructionLabel), "Enter a new password for “Ada Lovelace” on this computer.");
    // The message explaining the disabled button is there before anything has been typed.
    EXPECT_EQ(text(Sheet::kErrorLabel), "The password cannot be empty.");
    EXPECT_FALSE(host.harness.driver.isEnabled(Sheet::kSetPasswordButton));
    // 17 characters, so the minimum of 8 is met and the repetition is equal.
    enter("analytical-engine", "analytical-engine", true);
    EXPECT_FALSE(shown());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(ada->clearPassword(), Secret("analytical-engine"));
    EXPECT_TRUE(ada->passwordIsTemporary());
    EXPECT_FALSE(host.harness.capture.contains("analytical-engine"));
    // The fields are wiped once the sheet has closed.
    auto* field = dynamic_cast<platform::ui::SecureTextField*>(host.harness.driver.findIn(*sheet->window()->contentView(), Sheet::kPasswordField));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isEmpty());
}

TEST_F(PasswordCollectSheetTest, TheSecondUserStartsFromEmptyFields) {
    open(ada);
    // The temporary box is switched on here so that the second opening has both text and a checked
    // box to clear.
    enter("first-password", "first-password", true);
    open(linus);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(Sheet::kInstructionLabel), "Enter a new password for “Linus Torvalds” on this computer.");
    auto* field = host.harness.driver.find<platform::ui::SecureTextField>(Sheet::kPasswordField);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isEmpty());
    EXPECT_EQ(host.harness.driver.find<platform::ui::Button>(Sheet::kTemporaryCheckbox)->state(),
              platform::ui::ControlState::Off);
    EXPECT_EQ(sheet->userShortName(), "linus");
    enter("second-password", "second-password");
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(linus->clearPassword(), Secret("second-password"));
    EXPECT_FALSE(linus->passwordIsTemporary());
    // Collecting for the second user must leave the first user's password as it was.
    EXPECT_EQ(ada->clearPassword(), Secret("first-password"));
}

TEST_F(PasswordCollectSheetTest, APolicyRefusalOrADifferentRepetitionKeepsTheSheetOpen) {
    open(ada);
    // Five characters against a minimum of 8, typed the same twice, so the policy is the one
    // reason left to refuse.
    ASSERT_TRUE(host.harness.driver.type(Sheet::kPasswordField, "short"));
    ASSERT_TRUE(host.harness.driver.type(Sheet::kVerifyField, "short"));
    EXPECT_FALSE(host.harness.driver.isShown(Sheet::kPolicyPopover));
    ASSERT_TRUE(host.harness.driver.press(Sheet::kSetPasswordButton));
    host.harness.driver.runUntilIdle();
    EXPECT_TRUE(shown());
    ASSERT_TRUE(host.harness.driver.isShown(Sheet::kPolicyPopover));
    EXPECT_NE(text(Sheet::kPolicyPopover).find("\u2717 At least 8 characters"), std::string::npos);
    // After a refusal the focus is back in the password field, ready for another try.
    EXPECT_EQ(host.harness.driver.keyWindow()->firstResponder(),
              host.harness.driver.find(Sheet::kPasswordField));

    // The added text is 11 characters by itself, so the length rule is met and what remains wrong
    // is the repetition.
    ASSERT_TRUE(host.harness.driver.type(Sheet::kPasswordField, "-and-longer"));
    ASSERT_TRUE(host.harness.driver.type(Sheet::kVerifyField, "-but-different"));
    ASSERT_TRUE(host.harness.driver.press(Sheet::kSetPasswordButton));
    host.harness.driver.runUntilIdle();
    EXPECT_TRUE(shown());
    EXPECT_FALSE(host.harness.driver.isShown(Sheet::kPolicyPopover));
    EXPECT_EQ(text(Sheet::kErrorLabel), "The passwords do not match.");
    // Neither refusal may call the completion or leave a password in the user object.
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(ada->clearPassword().empty());
}

TEST_F(PasswordCollectSheetTest, WithoutAPolicyListThePasswordsAreOnlyCompared) {
    std::filesystem::remove(host.harness.root / "/var/lib/arvenel/directory/password-policy.plist");
    open(ada);
    // One character would fail the minimum of 8, so its acceptance shows that no length rule
    // applies without the list.
    enter("x", "x");
    EXPECT_FALSE(shown());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(ada->clearPassword(), Secret("x"));
}

}  // namespace
