// The disk-encryption sheet over this computer as the stand-ins describe it
// (the user database, the disk-encryption state with its unlock users and
// secure-token holders, the directory's password check), on the setup
// window and through the test driver: the disk password when nobody can
// unlock the disk, a password already known, wrong then right, cancelling
// the prompt, Continue once, and the two ways the asking fails closed.

#include "CustomizeFixture.h"

#include "migration/customize/FDEManagementViewController.h"
#include "platform/directory/DirectoryNode.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/ThisComputer.h"
#include "platform/storage/DiskUnlockUsers.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "support/fakes/FakeDirectoryNode.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace customize_testing;
using Sheet = FDEManagementViewController;
using platform::Secret;
using platform::Value;
using platform::migration::ThisComputer;
namespace ui = platform::ui;

// The disk-encryption state refers to accounts by UUID alone, so this value has to equal the one
// in Grace's account record; otherwise the sheet would list nobody.
constexpr const char* kGraceUUID = "11111111-0000-0000-0000-000000000501";
constexpr const char* kLinusUUID = "11111111-0000-0000-0000-000000000502";
constexpr const char* kDiskPassword = "disk pass 42";

// Each test first calls machine(), which writes the computer's state and creates the sheet, and
// then open(), which shows it. Anything that must differ when the sheet appears, such as a
// password already known, is set between the two.
class FDESheetTest : public ::testing::Test {
protected:
    // `diskUsers`: grace unlocks the disk; `tokens`: grace holds a secure token.
    void machine(bool diskUsers, bool tokens) {
        auto& root = host.harness.root;
        root.write("/var/lib/arvenel/directory/users.lock", "");
        {
            // The block ends the transaction's life before ThisComputer::load() reads the
            // accounts. The records count only once commit() has succeeded.
            auto transaction = platform::directory::UserDatabase::begin();
            ASSERT_NE(transaction, nullptr);
            for (auto record : thisComputersAccounts()) {
                // Every account's password is its short name followed by "-pass", so the one for
                // "grace" is "grace-pass". The record keeps a verifier made from it, not the text.
                record.passwordVerifier =
                    *platform::directory::PasswordVerifier::make(Secret(record.shortName + "-pass"));
                transaction->records().push_back(record);
            }
            ASSERT_TRUE(transaction->commit());
        }
        // The list always has one entry of the disk user type. It belongs to no account, so with
        // `diskUsers` false the list is not empty and yet names nobody who could be asked.
        platform::Array users{platform::storage::DiskUnlockUsers::toValue(
            {"PLACEHOLDER", platform::storage::DiskUnlockUsers::kDiskUnlockUserType})};
        if (diskUsers)
            users.push_back(platform::storage::DiskUnlockUsers::toValue(
                {kGraceUUID, platform::storage::DiskUnlockUsers::kAccountUserType}));
        platform::Dictionary state{{"Users", Value(users)},
                                   {"DiskPasswordVerifier", *platform::directory::PasswordVerifier::make(Secret(kDiskPassword))}};
        // Without tokens the key is left out altogether, rather than written with an empty array.
        if (tokens) state.emplace("SecureTokenUsers", Value::array({Value(kGraceUUID)}));
        root.write("/var/lib/arvenel/services/disk-encryption.plist", platform::plist::serialize(Value(state)));
        // load() answers through a callback, and get() blocks this thread without pumping the
        // driver. The callback therefore has to come from inside load() or from another thread.
        std::promise<std::shared_ptr<ThisComputer>> loaded;
        ThisComputer::load([&loaded](auto computer) { loaded.set_value(computer); });
        computer = loaded.get_future().get();
        // Both accounts can be migrated whatever the flags say; the flags only decide whom the
        // sheet lists. grace() relies on this list being filled.
        ASSERT_EQ(computer->migratableUsers().size(), 2u);
        sheet = std::make_shared<Sheet>(computer);
    }
    void open(bool tokenOnly = false) {
        // The mode is set before the sheet is shown, because the instruction and the listed users
        // depend on it.
        sheet->setTokenOnlyMode(tokenOnly);
        // The password is copied inside the completion, the only moment it can be read: the sheet
        // wipes its own copy afterwards. The counter shows a completion that runs twice or not at
        // all.
        sheet->showForIncomingUsers({}, host.window(), [this] {
            ++completions;
            passwordAtCompletion = sheet->fdePassword();
        });
        driver().runUntilIdle();
    }
    ui::UITestDriver& driver() { return host.harness.driver; }
    bool shown() { return driver().exists(Sheet::kContinueButton); }
    bool promptShown() { return driver().exists("Password Panel Field"); }
    // Relies on Grace being the first of the migratable users. The reference points into the
    // computer's list, so it is usable only after machine().
    const std::shared_ptr<platform::migration::LocalUser>& grace() { return computer->migratableUsers()[0]; }
    // Answers the prompt and waits until the check came back.
    void answerPrompt(const char* password) {
        ASSERT_TRUE(promptShown());
        ASSERT_TRUE(driver().type("Password Panel Field", password));
        ASSERT_TRUE(driver().press("Password Panel OK"));
        // The dialog is busy until the check came back: then it asks again or goes.
        ASSERT_TRUE(host.harness.pumpUntil([&] { return !promptShown() || driver().isEnabled("Password Panel OK"); }));
    }

    // Members are destroyed in reverse order, so the fixture lets go of the sheet and the computer
    // before the host whose window and files they use.
    SheetHost host;
    // No test refers to it by name; as a member it stays alive for as long as the checks may run.
    fakes::InProcessPrivilegedChecks privileged;
    std::shared_ptr<ThisComputer> computer;
    std::shared_ptr<Sheet> sheet;
    int completions = 0;
    Secret passwordAtCompletion;
};

// With neither an unlock user nor a token holder among the accounts, the sheet shows the disk
// password field in place of the user table.
TEST_F(FDESheetTest, WithNobodyToUnlockTheDiskTheDiskPasswordIsAsked) {
    machine(false, false);
    open();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(sheet->diskPasswordOnly());
    EXPECT_TRUE(host.harness.capture.contains(
        "Found no AdminsWithST or FDESignedMigratableUsers, falling to Disk User case."));
    EXPECT_FALSE(driver().isShown(Sheet::kUserTable));
    EXPECT_TRUE(driver().isShown(Sheet::kDiskPasswordField));
    EXPECT_FALSE(driver().isEnabled(Sheet::kContinueButton));

    ASSERT_TRUE(driver().type(Sheet::kDiskPasswordField, "not the disk password"));
    ASSERT_TRUE(driver().press(Sheet::kAuthorizeDiskButton));
    // A refusal gives no event to wait for, so the loop runs for a fixed time in which a wrongly
    // accepted password would have closed the sheet.
    host.harness.drain(std::chrono::milliseconds(200));
    EXPECT_TRUE(shown());
    EXPECT_EQ(completions, 0);

    auto* field = driver().find<ui::SecureTextField>(Sheet::kDiskPasswordField);
    // sendKey() names no control, so type() goes to the field first even with nothing to type. The
    // length is read once, before the loop, because each Backspace shortens the field.
    ASSERT_TRUE(driver().type(Sheet::kDiskPasswordField, ""));
    for (std::size_t i = field->length(); i > 0; --i) driver().sendKey(ui::Key::Backspace);
    ASSERT_TRUE(field->isEmpty());
    ASSERT_TRUE(driver().type(Sheet::kDiskPasswordField, kDiskPassword));
    ASSERT_TRUE(driver().press(Sheet::kAuthorizeDiskButton));
    ASSERT_TRUE(host.harness.pumpUntil([&] { return completions > 0; }));
    EXPECT_FALSE(shown());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(passwordAtCompletion, Secret(kDiskPassword));
    // Handed over in the completion, then wiped.
    EXPECT_TRUE(sheet->fdePassword().empty());
    EXPECT_FALSE(host.harness.capture.contains(kDiskPassword));
}

TEST_F(FDESheetTest, APasswordAlreadyKnownEnablesContinueAtOnce) {
    machine(true, false);
    // Set before open(), so the sheet finds the password when it appears and Continue needs no
    // prompt.
    grace()->setClearPassword(Secret("grace-pass"));
    open();
    EXPECT_FALSE(sheet->diskPasswordOnly());
    // The computer has two accounts, but only Grace is among the disk's unlock users.
    ASSERT_EQ(sheet->userList().size(), 1u);
    EXPECT_TRUE(driver().isEnabled(Sheet::kContinueButton));
    EXPECT_EQ(driver().text(Sheet::kInstructionLabel),
              "To give the transferred accounts access to the encrypted disk, enter the password of a user who can "
              "unlock it.");
    ASSERT_TRUE(driver().press(Sheet::kContinueButton));
    // Checked without running the loop: closing and completing must both be done by the time
    // press() returns.
    EXPECT_FALSE(shown());
    EXPECT_EQ(completions, 1);
}

TEST_F(FDESheetTest, AWrongPasswordAsksAgainAndTheRightOneIsKeptThenContinueRunsOnce) {
    machine(true, true);
    open(true);
    EXPECT_EQ(driver().text(Sheet::kInstructionLabel),
              "To give the transferred accounts a secure token, enter the password of an administrator who has one.");
    ASSERT_EQ(sheet->userList().size(), 1u);
    EXPECT_FALSE(driver().isEnabled(Sheet::kContinueButton));
    ASSERT_TRUE(driver().press("Enter the password of Grace Brewster"));
    EXPECT_EQ(driver().text("Password Panel Message"), "Enter the password of “Grace Brewster”.");
    // A wrong answer leaves the same prompt open with its failure text, so the next answer needs
    // no new press of the user's button.
    answerPrompt("wrong-one");
    EXPECT_TRUE(driver().isShown("Password Panel Failure"));
    EXPECT_TRUE(host.harness.capture.contains("Password validation for AdminWithST: Grace Brewster - Failure"));
    answerPrompt("wrong-two");
    answerPrompt("grace-pass");
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(host.harness.capture.contains("Password validation for AdminWithST: Grace Brewster - Success"));
    EXPECT_EQ(grace()->clearPassword(), Secret("grace-pass"));
    EXPECT_TRUE(driver().isEnabled(Sheet::kContinueButton));
    // The log names the user and the outcome of each check, but must never hold the password
    // itself.
    EXPECT_FALSE(host.harness.capture.contains("grace-pass"));
    ASSERT_TRUE(driver().press(Sheet::kContinueButton));
    EXPECT_FALSE(shown());
    EXPECT_EQ(completions, 1);
    // Gives a second completion, had one been queued, the time to run before the count is read
    // again.
    host.harness.drain();
    EXPECT_EQ(completions, 1);
}

TEST_F(FDESheetTest, CancellingThePromptAfterAWrongPasswordStoresNothingAndCancelNeverCompletes) {
    machine(true, false);
    open();
    ASSERT_TRUE(driver().press("Enter the password of Grace Brewster"));
    answerPrompt("wrong-one");
    ASSERT_TRUE(driver().press("Password Panel Cancel"));
    driver().runUntilIdle();
    EXPECT_FALSE(promptShown());
    // The refused password must not stay with the user, since a stored one is what enables
    // Continue.
    EXPECT_TRUE(grace()->clearPassword().empty());
    EXPECT_FALSE(driver().isEnabled(Sheet::kContinueButton));
    ASSERT_TRUE(driver().press(Sheet::kCancelButton));
    // Cancel closes the sheet without calling the completion; the drain lets a late call show up
    // before the count is checked.
    host.harness.drain();
    EXPECT_FALSE(shown());
    EXPECT_EQ(completions, 0);
}

TEST_F(FDESheetTest, APasswordItemThatCannotBeMadeLeavesEverythingAsItWas) {
    machine(true, false);
    // Written before the button is pressed, so the password item already fails when the prompt is
    // asked for. No prompt appears, the sheet shows its error text and Continue stays disabled.
    host.harness.root.write("/var/lib/arvenel/services/security.plist",
                            platform::plist::serialize(Value::dictionary({{"CreatePasswordItemFails", true}})));
    open();
    ASSERT_TRUE(driver().press("Enter the password of Grace Brewster"));
    driver().runUntilIdle();
    EXPECT_FALSE(promptShown());
    EXPECT_EQ(driver().text(Sheet::kErrorLabel), "The password could not be asked for. Try again.");
    EXPECT_TRUE(grace()->clearPassword().empty());
    EXPECT_FALSE(driver().isEnabled(Sheet::kContinueButton));
}

TEST_F(FDESheetTest, APromptThatKeepsFailingStopsAfterThreeTriesAsCancelled) {
    machine(true, false);
    // The directory is gone: no check can be made.
    platform::directory::DirectoryNode::setOpener(
        [](const std::string&) -> std::shared_ptr<platform::directory::DirectoryNode> { return nullptr; });
    open();
    ASSERT_TRUE(driver().press("Enter the password of Grace Brewster"));
    // The right password is typed each time, which shows that the failures come from the check and
    // not from the answer. With a limit of 3, the prompt has to be back for i = 1 and i = 2 and
    // gone after the third try.
    for (int i = 0; i < Sheet::kMaximumPromptFailures; ++i) {
        ASSERT_TRUE(promptShown()) << i;
        ASSERT_TRUE(driver().type("Password Panel Field", "grace-pass"));
        ASSERT_TRUE(driver().press("Password Panel OK"));
        ASSERT_TRUE(host.harness.pumpUntil([&] {
            return !promptShown() || driver().isEnabled("Password Panel OK");
        }));
    }
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(host.harness.capture.contains("The password prompt failed 3 times in a row: asking stops"));
    EXPECT_TRUE(grace()->clearPassword().empty());
    EXPECT_FALSE(driver().isEnabled(Sheet::kContinueButton));
    // Giving up ends only the prompt; the sheet stays open, as after a cancelled prompt.
    EXPECT_TRUE(shown());
}

}  // namespace
