// The create-account pane on an already encrypted disk: which disks need the
// existing disk password, the prompt that asks for it until the disk accepts
// it or the person cancels, and what becomes of the password afterwards (it
// goes to the daemon with the placeholder user's UUID, and that user leaves
// the disk). A prompt that cannot be built ends the wait at once, once.

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/localauth/PasswordPrompt.h"
#include "platform/services/sysadmin/DiskEncryptionFile.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/ui/controls/SecureTextField.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeDirectoryNode.h"

#include "accounts/AccountsTestUsers.h"

#include "accounts/AccountsTestLog.h"
#include "accounts/AccountsTestPane.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::Value;
using platform::localauth::PasswordPrompt;
using platform::storage::DiskEncryptionService;
using platform::storage::StorageVolume;
using platform::storage::VolumeKind;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// The refused entries in the prompt test are near misses of this text, one with a different last
// digit and one in capitals.
constexpr const char* kDiskPassword = "disk pass 42";
// The placeholder user's disk identity: written to the disk file in SetUp, expected in the
// creation info, and gone once the account exists.
constexpr const char* kUnlockUUID = "3B0C2A51-8D1E-4F6A-9A77-52E1C0D4B9F2";
// The identity under which the fake daemon adds the new account to the disk's unlock users.
constexpr const char* kAccountUUID = "6F1D1C2E-0B7A-4C55-9E21-7A3B5D8E9F10";

// Checks the decision alone, without a pane. The newer format needs the password only when it is
// encrypted with more than the hardware key and has a placeholder user; the older format needs it
// whenever it is encrypted.
TEST(DiskUserPasswordNeed, OnlyADiskAlreadyEncryptedForAPlaceholderUserNeedsIt) {
    const std::vector<DiskEncryptionService::DiskUser> withPlaceholder{
        {"A-PERSON", 1}, {kUnlockUUID, DiskEncryptionService::kDiskUnlockUserType}};
    const std::vector<DiskEncryptionService::DiskUser> withoutPlaceholder{{"A-PERSON", 1}};
    auto volume = [](VolumeKind kind, bool encrypted, bool effaceableOnly) {
        StorageVolume v;
        v.kind = kind;
        v.encrypted = encrypted;
        v.effaceableKeyOnly = effaceableOnly;
        return std::optional<StorageVolume>(v);
    };
    struct Case {
        const char* name;
        std::optional<StorageVolume> volume;
        // Points at one of the two lists above, which outlive the table.
        const std::vector<DiskEncryptionService::DiskUser>* users;
        // Kept apart from placeholderKept because the older format gives true and false: the
        // password is needed although there is no placeholder to remove afterwards.
        bool needed;
        bool placeholderKept;
    };
    const Case cases[] = {
        {"no boot volume known", std::nullopt, &withPlaceholder, false, false},
        {"a plain partition", volume(VolumeKind::Plain, true, false), &withPlaceholder, false, false},
        {"newer format, not encrypted", volume(VolumeKind::Dulvar, false, false), &withPlaceholder, false, false},
        {"newer format, hardware key only", volume(VolumeKind::Dulvar, true, true), &withPlaceholder, false, false},
        {"newer format, encrypted, placeholder user", volume(VolumeKind::Dulvar, true, false), &withPlaceholder, true,
         true},
        {"newer format, encrypted, no placeholder", volume(VolumeKind::Dulvar, true, false), &withoutPlaceholder,
         false, false},
        {"older format, encrypted", volume(VolumeKind::Velmark, true, false), &withoutPlaceholder, true, false},
        {"older format, not encrypted", volume(VolumeKind::Velmark, false, false), &withPlaceholder, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto need = CreateUserAccountController::diskUserPasswordNeed(c.volume, *c.users);
        EXPECT_EQ(need.needed, c.needed);
        // A disk user is returned only when it is the placeholder to be removed; in the other rows
        // even a listed placeholder must not be handed back.
        ASSERT_EQ(need.diskUser.has_value(), c.placeholderKept);
        if (need.diskUser) {
            EXPECT_EQ(*need.diskUser->find("UUID"), Value(kUnlockUUID));
        }
    }
}

// Sets up a machine whose boot volume only the placeholder user can unlock, and a fake daemon that
// creates the account. The test holds the manager itself, so it can look at the stored disk
// password after the flow has ended.
struct CreateAccountDiskPasswordTest : ::testing::Test {
    PaneHarness harness;
    fakes::InProcessPrivilegedChecks privileged;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();

    void SetUp() override {
        // The resource root is shared by the whole process and one test below points it elsewhere,
        // so each set-up puts it back and drops the cached texts.
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        // Reports the new account as ready at once, so that no test waits for a real one.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        // Stands in for the daemon: it adds the user to the directory and returns its uid. A
        // failed unlock is noted with EXPECT, since ASSERT cannot be used in a lambda that returns
        // a value.
        harness.neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            accounts_testing::addUser("adalovelace", "Ada Lovelace", 502);
            // As the daemon does: the new account unlocks the disk before the placeholder goes.
            if (const auto* password = info.secret("kDiskPassword")) {
                EXPECT_TRUE(platform::services::sysadmin::DiskUnlockUsersFile().add(kAccountUUID, *password));
            }
            return std::uint32_t{502};
        };
        // The boot volume is encrypted for the placeholder user only.
        harness.root.write("/var/lib/arvenel/services/storage.plist",
                           platform::plist::serialize(Value::dictionary(
                               {{"RootVolume", Value::dictionary({{"Kind", "Dulvar"}, {"Encrypted", true}})}})));
        // The user's type is what marks it as the placeholder, and the verifier is made from
        // kDiskPassword, so the prompt accepts that text and no other.
        harness.root.write(
            "/var/lib/arvenel/services/disk-encryption.plist",
            platform::plist::serialize(Value::dictionary(
                {{"Users", Value::array({Value::dictionary({{"UUID", kUnlockUUID},
                                                            {"Type", DiskEncryptionService::kDiskUnlockUserType}})})},
                 {"DiskPasswordVerifier",
                  *platform::directory::PasswordVerifier::make(platform::Secret(kDiskPassword))}})));
    }

    // Stops at the first step that fails, so true means that the pane was ready and all three
    // fields took their text. Continue is left to the caller.
    bool showPaneAndFillIt() {
        return accounts_testing::showCreateAccountPane(harness, manager) && harness.type("fullNameField", "Ada Lovelace") && harness.type("password", "correct horse") &&
               harness.type("passwordVerify", "correct horse");
    }
    bool promptShown() { return harness.driver.exists(PasswordPrompt::kPasswordField); }
    // Call this only while the prompt is shown, because the field is used without a null check.
    // Draining afterwards lets the prompt's answer take effect before the caller looks at it.
    void typeDiskPassword(const char* text) {
        harness.driver.find<platform::ui::SecureTextField>(PasswordPrompt::kPasswordField)
            ->userDidEdit(platform::Secret(text));
        ASSERT_TRUE(harness.press(PasswordPrompt::kOKButton));
        harness.drain();
    }
    // Reads the state back from the file rather than from memory, so it sees what was really
    // saved. A file that cannot be read counts as having no placeholder.
    bool placeholderOnDisk() {
        const auto state = platform::fs::readPropertyListFile(platform::services::sysadmin::DiskEncryptionFile::path());
        return state && state->description().find(kUnlockUUID) != std::string::npos;
    }
};

// Follows the password from the prompt to the daemon and on to its removal: refused entries keep
// the prompt open, the right one creates the account, and then the placeholder leaves the disk and
// the manager forgets the password.
TEST_F(CreateAccountDiskPasswordTest, TheDiskPasswordIsAskedUntilTheDiskTakesItAndThenFreesThePlaceholder) {
    ASSERT_TRUE(showPaneAndFillIt());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return promptShown(); }));

    // An empty entry is a refused password, not a cancel. The other two differ by one digit (41
    // for 42) and by case only, so the comparison has to be exact.
    for (const char* refused : {"", "disk pass 41", "DISK PASS 42"}) {
        SCOPED_TRACE(refused);
        typeDiskPassword(refused);
        EXPECT_TRUE(promptShown()) << "a refused password is asked again";
        EXPECT_TRUE(harness.driver.isShown(PasswordPrompt::kNote));
        // No refusal may finish the pane; the completion awaited below must be the first.
        EXPECT_EQ(harness.completions(), 0u);
    }
    typeDiskPassword(kDiskPassword);
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    EXPECT_FALSE(promptShown());

    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    // The password and the placeholder's UUID have to arrive in the same creation request.
    ASSERT_NE(info.secret("kDiskPassword"), nullptr);
    EXPECT_EQ(info.secret("kDiskPassword")->reveal(), kDiskPassword);
    EXPECT_EQ(*info.value("kDiskUserUUID"), Value(kUnlockUUID));
    EXPECT_FALSE(placeholderOnDisk()) << "the new account unlocks the disk now";
    EXPECT_TRUE(harness.capture.contains(std::string("User Accounts: removing fde disk user: ") + kUnlockUUID));
    EXPECT_FALSE(manager->diskUnlockPassword()) << "wiped with the other passwords";
    // Searches inside every line, so the password is also found when it is part of a longer
    // message.
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, kDiskPassword));
}

// Cancelling takes the person back to the filled-in pane: the typed name is still there, the
// daemon was not asked for an account, and the placeholder can still unlock the disk.
TEST_F(CreateAccountDiskPasswordTest, ACancelKeepsThePaneEditableWithBackAndCreatesNothing) {
    ASSERT_TRUE(showPaneAndFillIt());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return promptShown(); }));
    ASSERT_TRUE(harness.press(PasswordPrompt::kCancelButton));
    // The cancel is complete only when the pane is idle again; the checks below would be too early
    // before that.
    ASSERT_TRUE(harness.waitForIdlePane(CreateUserAccountController::kPaneIdentifier));
    EXPECT_FALSE(promptShown());
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_TRUE(harness.driver.isEnabled("fullNameField"));
    EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
    EXPECT_TRUE(placeholderOnDisk());
}

// Without its text the prompt cannot be made: asking again would only fail
// again, so the pane stays usable after one line, and a second Continue
// tries once more instead of hanging.
TEST_F(CreateAccountDiskPasswordTest, APromptThatCannotBeBuiltEndsTheWaitOnce) {
    // The pane is shown and filled while the real texts are still in place, so that only the
    // prompt is affected by the change of root.
    ASSERT_TRUE(showPaneAndFillIt());
    // The test's root holds no texts. The cache must be cleared as well, or texts already loaded
    // could still serve the prompt.
    platform::StringTable::setResourceRoot(harness.root.path());
    platform::StringTable::clearCache();
    // The attempt number is also the expected count: the capture keeps lines from both rounds, so
    // the message must be there once after the first press and twice after the second.
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
        ASSERT_TRUE(harness.waitForIdlePane(CreateUserAccountController::kPaneIdentifier));
        EXPECT_FALSE(promptShown());
        const auto texts = harness.capture.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Create User: the disk password cannot be asked for"),
                  static_cast<std::ptrdiff_t>(attempt));
        EXPECT_TRUE(harness.driver.isEnabled("fullNameField"));
    }
    // Neither attempt may finish the pane or reach the daemon, since the disk password it needs
    // was never given.
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
}

}  // namespace
