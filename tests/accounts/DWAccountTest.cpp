// The directory or cloned account pane and its flow item, headless in the
// real window: when the pane runs, the texts it shows, and each of the three
// ways to the first account (a network account, a new local one, the
// installer's account taken over), with their failure paths.

#include "accounts/LocalUserAccountManager.h"
#include "accounts/directory/CreateDWAccountController.h"
#include "accounts/directory/CreateDWAccountTexts.h"
#include "accounts/directory/DWAccountFlowItem.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeDirectoryNode.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakeSystemAdministration.h"

#include "accounts/AccountsTestUsers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using accounts_testing::addUser;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Runs the text choice over a table of user creation type and clone offer. Types 1 and 2 both take
// the standard texts and 0 takes the administrator's. The clone offer changes one thing only: with
// type 0 there is no description key at all, while with type 1 it makes no difference.
TEST(CreateDWAccountTexts, FollowTheUserCreationTypeAndTheCloneOffer) {
    struct Row {
        int userCreationType;
        bool clone;
        std::optional<std::string> description;
        std::string directory;
        std::string local;
    };
    const Row rows[] = {
        {1, false, "DW_ACCOUNT_STANDARD_DESCRIPTION", "DW_ACCOUNT_STANDARD_USE_DW", "DW_ACCOUNT_STANDARD_USE_LOCAL"},
        {1, true, "DW_ACCOUNT_STANDARD_DESCRIPTION", "DW_ACCOUNT_STANDARD_USE_DW", "DW_ACCOUNT_STANDARD_USE_LOCAL"},
        {2, false, "DW_ACCOUNT_STANDARD_DESCRIPTION", "DW_ACCOUNT_STANDARD_USE_DW", "DW_ACCOUNT_STANDARD_USE_LOCAL"},
        {0, false, "DW_ACCOUNT_ADMIN_DESCRIPTION", "DW_ACCOUNT_ADMIN_USE_DW", "DW_ACCOUNT_ADMIN_USE_LOCAL"},
        {0, true, std::nullopt, "DW_ACCOUNT_ADMIN_USE_DW", "DW_ACCOUNT_ADMIN_USE_LOCAL"},
    };
    for (const auto& row : rows) {
        const auto texts = createDWAccountTexts(row.userCreationType, row.clone);
        // The type and clone flag are streamed because the loop has no other trace, so a failure
        // still names its row.
        EXPECT_EQ(texts.descriptionKey, row.description) << row.userCreationType << " " << row.clone;
        EXPECT_EQ(texts.directoryRadioKey, row.directory);
        EXPECT_EQ(texts.localRadioKey, row.local);
    }
    // The argument takes the place of “%@”, and a format without that mark comes back unchanged
    // with the argument dropped. The installer's radio title, picked by its full text further
    // down, depends on such a substitution.
    EXPECT_EQ(formatWithArgument("Use “%@”", "Installer"), "Use “Installer”");
    EXPECT_EQ(formatWithArgument("no argument", "Installer"), "no argument");
}

// Fixture for the tests that drive the pane itself. The test and the flow item share one manager,
// so a test can press controls in the window and then read what the manager recorded. The item
// stays null until the harness calls the descriptor's make function, so showPane must succeed
// before a test touches it.
struct DWAccountTest : ::testing::Test {
    PaneHarness harness;
    fakes::InProcessPrivilegedChecks privileged;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();
    std::shared_ptr<DWAccountFlowItem> item;

    void SetUp() override {
        // The tests pick radio options by their displayed title, so the strings must come from the
        // source tree. The cache is cleared right after, or strings loaded earlier under another
        // root could still be served.
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        // Answers at once that the new session is ready, so that applying an account does not wait
        // for a session nobody starts here.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        // Stands in for the daemon's account creation and answers a uid, with 0 for a refusal. A
        // name already in the directory gets its own uid back: "installer" gives 501. An unknown
        // name such as "localadmin" is added to the directory and gives 502.
        harness.neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            const auto* name = info.value("kUserName");
            if (!name) return std::uint32_t{0};
            // The installer's account is taken over (the fake refuses any other
            // taken name): the daemon answers its uid.
            if (auto existing = platform::directory::UserDatabase::userWithShortName(*name->stringValue()))
                return existing->uid;
            addUser(*name->stringValue(), "Made", 502, true);
            return std::uint32_t{502};
        };
    }

    // The installer's administrator, with its setup record when asked.
    void addInstaller(bool withSetupRecord = true) {
        // The password given here is the one the directory later checks the dialog's input
        // against, and uid 501 is what a takeover must answer.
        addUser("installer", "Installer Admin", 501, true, "installer pass");
        if (!withSetupRecord) return;
        // These values come back in the creation request: the hint as kHint and the full name as
        // kUserFullName. The full name is also the one shown in the pane's radio title.
        harness.root.write(kHXSetupAdminPlistPath,
                           platform::plist::serialize(platform::Value::dictionary(
                               {{"ShortName", "installer"},
                                {"FullName", "Installer Admin"},
                                {"PasswordHint", "the usual"},
                                {"PictureData", platform::Data{1, 2, 3}}})));
    }

    // Keeps the real descriptor and replaces only its make function, so the test holds on to the
    // item and supplies its own manager. The manager gets a plain pointer to the state, and must
    // have it before the item is built around both. The function captures the fixture, so it must
    // not be called after the fixture is gone.
    HXFlowItemDescriptor descriptor() {
        auto d = DWAccountFlowItem::descriptor();
        d.make = [this](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            manager->setSetupStateManager(state.get());
            item = std::make_shared<DWAccountFlowItem>(state, manager);
            return item;
        };
        return d;
    }

    // The wait starts only if showing worked, and a true answer means this pane is the idle one.
    // The other helpers rely on that.
    bool showPane() {
        return harness.show(descriptor()) && harness.waitForIdlePane(CreateDWAccountController::kPaneIdentifier);
    }

    // The cast is to a reference, so it throws std::bad_cast when another pane is on screen,
    // rather than handing out a null pointer.
    CreateDWAccountController& pane() {
        return dynamic_cast<CreateDWAccountController&>(*harness.pane());
    }

    // Presses Continue and waits for the item's answer.
    Action continueAndWait(std::size_t count) {
        // The count is the running total of answers in the test, not the number since the last
        // press: the first Continue waits for 1, the second for 2.
        EXPECT_TRUE(harness.press(PaneHarness::kContinueButton));
        EXPECT_TRUE(harness.waitForCompletions(count));
        // The fallback is an action that no test here expects, so a missing answer fails the
        // caller's comparison instead of reading an empty optional.
        return harness.completion().value_or(Action::HideSpinnerAndForward);
    }

    bool choose(const std::string& title) { return harness.choose("DWAccountType", title); }

    bool typeInstallerPassword(const char* password) {
        // Covers both a dialog that is not open yet and one whose field is disabled, which lets a
        // test call this again for a second try. The field's existence is asked first, so its
        // state is read only once it is there.
        if (!harness.pumpUntil([&] { return harness.driver.exists("Password Panel Field") && harness.driver.isEnabled("Password Panel Field"); })) return false;
        return harness.type("Password Panel Field", password) && harness.press("Password Panel OK");
    }
};

// Asks the flow item alone whether it would run, without showing a pane. Directory nodes are
// enough by themselves, an installer account counts only together with its setup record, and
// single sign-on wins over directory nodes.
TEST(DWAccountDecision, RunsForDirectoryNodesOrAnInstallerAccountWithItsRecord) {
    struct Row {
        const char* name;
        bool directoryNodes;
        bool installer;
        bool setupRecord;
        bool singleSignOn;
        bool shown;
    };
    const Row rows[] = {
        {"nothing", false, false, false, false, false},
        {"directory nodes", true, false, false, false, true},
        {"installer with record", false, true, true, false, true},
        {"installer without record", false, true, false, false, false},
        {"single sign-on makes the account", true, false, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a new harness, so the users, files and answers of one row cannot decide
        // the next. The row without a setup record comes right after the one that writes it.
        PaneHarness local;
        local.neighbours.networking->answers.set("DirwellNodesExist", row.directoryNodes);
        local.neighbours.cloudConfiguration->answers.set("shouldCreatePlatformSSOUser", row.singleSignOn);
        if (row.installer) addUser("installer", "Installer Admin", 501, true);
        if (row.setupRecord) {
            // The short name alone is enough of a record for the item to run.
            local.root.write(kHXSetupAdminPlistPath,
                             platform::plist::serialize(platform::Value::dictionary({{"ShortName", "installer"}})));
        }
        auto state = local.neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 248);
        auto flowItem = std::make_shared<DWAccountFlowItem>(state, std::make_shared<LocalUserAccountManager>());
        std::optional<bool> answer;
        // The answer is compared straight after the call, so the item has to call back before
        // needsToRun returns. If it never does, the optional stays empty and equals neither true
        // nor false, and the row fails.
        flowItem->needsToRun([&](bool shown) { answer = shown; });
        EXPECT_EQ(answer, row.shown);
    }
}

// Walks the network choice through three refusals to a made account, with the answers Stay, Stay,
// Stay and Quit. The network name and password are checked first, and only then is the daemon
// asked for an account.
TEST_F(DWAccountTest, ANetworkAccountIsCheckedThenMadeWithTheLocalAdministratorName) {
    harness.neighbours.networking->answers.set("DirwellNodesExist", true);
    addUser("grace", "Grace Hopper", 1200, false, "cobol");
    ASSERT_TRUE(showPane());
    // The pane starts on the local choice, so the network option has to be picked before Continue
    // means a directory check.
    EXPECT_EQ(pane().accountType(), CreateAccountType::Local);
    ASSERT_TRUE(choose("Log in with a network account"));
    EXPECT_EQ(pane().accountType(), CreateAccountType::Directory);
    // Going back is refused as soon as the network account is chosen, before anything has been
    // made. A local choice that went forward still allows it.
    EXPECT_FALSE(item->allowsNavigatingBack());

    // No name, then a name nobody has, then a wrong password: the pane stays with its message.
    EXPECT_EQ(continueAndWait(1), Action::Stay);
    EXPECT_TRUE(harness.driver.isShown("DWUsernameInvalid"));
    // The fields come back once the check's answer has been shown.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isEnabled("DWUsername"); }));
    // An unknown name gets the same message as an empty one.
    ASSERT_TRUE(harness.type("DWUsername", "nobody"));
    EXPECT_EQ(continueAndWait(2), Action::Stay);
    harness.settle();
    EXPECT_TRUE(harness.driver.isShown("DWUsernameInvalid"));
    // The field still holds "nobody", so its whole text is set in one go. The name is now a real
    // one, which leaves the password as the only thing wrong.
    harness.driver.find<platform::ui::TextField>("DWUsername")->userDidEdit("grace");
    ASSERT_TRUE(harness.type("DWPassword", "fortran"));
    EXPECT_EQ(continueAndWait(3), Action::Stay);
    harness.settle();
    // The message under the name must go once the name is found, so that only the field at fault
    // is marked.
    EXPECT_FALSE(harness.driver.isShown("DWUsernameInvalid"));
    EXPECT_TRUE(harness.driver.isShown("DWPasswordInvalid"));
    // None of the three refusals may reach the daemon.
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);

    harness.driver.find<platform::ui::SecureTextField>("DWPassword")->userDidEdit(platform::Secret("cobol"));
    EXPECT_EQ(continueAndWait(4), Action::Quit);
    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    // The account made on this machine has a fixed local administrator's name, while the person's
    // network name travels apart from it in kDWUsername. The password sent is the network one.
    EXPECT_EQ(*info.value("kUserName"), platform::Value("localadmin"));
    EXPECT_EQ(*info.value("kUserFullName"), platform::Value("Local Administrator"));
    EXPECT_EQ(*info.value("kDW"), platform::Value(true));
    EXPECT_EQ(*info.value("kDWUsername"), platform::Value("grace"));
    ASSERT_NE(info.secret("kPassword"), nullptr);
    EXPECT_EQ(info.secret("kPassword")->reveal(), "cobol");
    // The manager keeps the full name found in the directory, although the request carried "Local
    // Administrator".
    EXPECT_EQ(manager->dwFullname(), "Grace Hopper");
    EXPECT_FALSE(item->allowsNavigatingBack());
    // Setup keeps no password once the account has it.
    EXPECT_FALSE(manager->password().has_value());
    EXPECT_TRUE(harness.pumpUntil(
        [&] { return harness.driver.find<platform::ui::SecureTextField>("DWPassword")->isEmpty(); }));
    // The captured log must not show the password after a whole run with it.
    EXPECT_FALSE(harness.capture.contains("cobol"));
}

TEST_F(DWAccountTest, ReturnInACredentialFieldMeansANetworkAccount) {
    harness.neighbours.networking->answers.set("DirwellNodesExist", true);
    ASSERT_TRUE(showPane());
    // The carriage return at the end of the text submits the pane: neither the radio button nor
    // Continue is touched in this test.
    ASSERT_TRUE(harness.type("DWUsername", "grace\r"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(pane().accountType(), CreateAccountType::Directory);
    // No user "grace" is added here and no password is typed, so the check fails. What matters is
    // that a network check took place at all.
    EXPECT_EQ(harness.completion(), Action::Stay);
    // Index 0 is the network option. The radio group has to follow the choice made by Return, or
    // the screen and accountType() would disagree.
    EXPECT_EQ(harness.driver.find<platform::ui::RadioGroup>("DWAccountType")->selectedIndex(), 0);
}

TEST_F(DWAccountTest, ALocalAccountWithoutAnInstallerGoesOnToTheCreateAccountPane) {
    harness.neighbours.networking->answers.set("DirwellNodesExist", true);
    ASSERT_TRUE(showPane());
    // The text is empty because this choice makes no account on this pane. Choosing the
    // installer's account gives "Creating your account…" instead.
    EXPECT_EQ(pane().windowLevelApplicationUIString(), std::optional<std::string>(""));
    EXPECT_EQ(continueAndWait(1), Action::Forward);
    EXPECT_FALSE(manager->shouldCreateUser());
    // Without an installer the cloned password is absent, which is not the same as present and
    // empty. The next test covers the second case.
    EXPECT_FALSE(manager->clonedUserPassword().has_value());
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
    EXPECT_TRUE(item->allowsNavigatingBack());
}

// An internal build may say an installer account exists without its record:
// the installer's account is not offered, and a local account records an
// empty cloned password.
TEST_F(DWAccountTest, ALocalAccountBesideAnInstallerWithoutItsRecordKeepsAnEmptyClonedPassword) {
    // Directory nodes are what bring the pane up here, since an installer without its record does
    // not.
    harness.neighbours.networking->answers.set("DirwellNodesExist", true);
    harness.root.write("/etc/arvenel/build.plist",
                       platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
    harness.root.write("/var/db/.CorvaneSetupDebugInitialization",
                       platform::plist::serialize(platform::Value::dictionary({{"IsInstallUser", true}})));
    ASSERT_TRUE(showPane());
    EXPECT_TRUE(pane().hasInstallUser());
    EXPECT_FALSE(pane().showCloneInterface());
    // The network and the local option, with no third one for the installer.
    EXPECT_EQ(harness.driver.find<platform::ui::RadioGroup>("DWAccountType")->count(), 2u);
    EXPECT_EQ(continueAndWait(1), Action::Forward);
    // The optional must hold a value before it can be asked whether that value is empty.
    ASSERT_TRUE(manager->clonedUserPassword().has_value());
    EXPECT_TRUE(manager->clonedUserPassword()->empty());
}

TEST_F(DWAccountTest, TheInstallersAccountIsTakenOverOnceItsPasswordVerifies) {
    // No directory nodes are set, so the pane runs on the strength of the installer's account and
    // record alone.
    addInstaller();
    ASSERT_TRUE(showPane());
    EXPECT_TRUE(pane().showCloneInterface());
    EXPECT_TRUE(harness.driver.isShown("DWAccountUseClonedDescription"));
    ASSERT_TRUE(choose("Use the account “Installer Admin”"));
    EXPECT_EQ(pane().windowLevelApplicationUIString(), std::optional<std::string>("Creating your account…"));

    // Pressed directly rather than through continueAndWait, because the item gives no answer until
    // the password dialog is finished.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(typeInstallerPassword("wrong"));
    // A wrong password asks again, with the dialog's failure text.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Password Panel Failure") && harness.driver.isShown("Password Panel Failure"); }));
    // A wrong try is settled inside the dialog, and the flow hears nothing of it.
    EXPECT_EQ(harness.completions(), 0u);
    ASSERT_TRUE(typeInstallerPassword("installer pass"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);

    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    EXPECT_EQ(*info.value("kUserName"), platform::Value("installer"));
    EXPECT_EQ(*info.value("kUserFullName"), platform::Value("Installer Admin"));
    EXPECT_EQ(*info.value("kHint"), platform::Value("the usual"));
    // The same password travels twice: as the cloned password and as the password of the resulting
    // account.
    ASSERT_NE(info.secret("kClonedUserPassword"), nullptr);
    EXPECT_EQ(info.secret("kClonedUserPassword")->reveal(), "installer pass");
    ASSERT_NE(info.secret("kPassword"), nullptr);
    EXPECT_EQ(info.secret("kPassword")->reveal(), "installer pass");
    EXPECT_FALSE(harness.capture.contains("installer pass"));
    // The directory checked both tries as the installer account's secure token;
    // the daemon answered the installer's own uid.
    EXPECT_EQ(privileged.directory->calls.countOperation("TokenVerify"), 2u);
    EXPECT_TRUE(privileged.directory->calls.contains(std::string("TokenVerify ") +
                                                     platform::directory::DirectoryNode::kInstallerAccountUUID));
    ASSERT_TRUE(manager->createdUser());
    // 501 comes from the hook's branch for a name already taken. 502 would mean that a second user
    // had been made.
    EXPECT_EQ(manager->createdUser()->userID, 501u);
}

// The fake daemon keeps the daemon's rule: a taken name is refused unless it
// is the installer's, given with the installer's password.
TEST_F(DWAccountTest, TheFakeDaemonRefusesTakenNamesButTakesTheInstallerOver) {
    addInstaller();
    auto& daemon = *harness.neighbours.systemAdministration;
    // Takes away the hook from SetUp so that the fake's own rule answers. 777 differs from the 501
    // and 502 used elsewhere, so it can only come from createdUID.
    daemon.createUser = nullptr;
    daemon.createdUID = 777;
    struct Row {
        const char* name;
        const char* cloned;
        std::uint32_t uid;
    };
    // A null cloned password means that no secret is sent and "" that an empty one is. Both are
    // refused for the installer's name, while "someone" is free and needs none.
    const Row rows[] = {{"someone", nullptr, 777},
                        {"installer", nullptr, 0},
                        {"installer", "wrong", 0},
                        {"installer", "installer pass", 777},
                        {"installer", "", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + (row.cloned ? row.cloned : "-"));
        platform::ipc::SecretDictionary info({{"kUserName", platform::Value(row.name)}});
        if (row.cloned) info.setSecret("kClonedUserPassword", platform::Secret(row.cloned));
        // Starts at a value no row expects, so a callback that never runs cannot pass for the
        // refusal 0.
        std::uint32_t answer = 1;
        daemon.createUserWithInfo(info, [&](std::uint32_t uid) { answer = uid; });
        EXPECT_EQ(answer, row.uid);
    }
}

TEST_F(DWAccountTest, ALocalAccountBesideTheInstallerAsksItsPasswordForTheClonedPasswordOnly) {
    addInstaller();
    ASSERT_TRUE(showPane());
    // Nothing is chosen first: the local account is the default, and Continue still opens the
    // installer's password dialog.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(typeInstallerPassword("installer pass"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    ASSERT_TRUE(manager->clonedUserPassword().has_value());
    EXPECT_EQ(manager->clonedUserPassword()->reveal(), "installer pass");
    // The password just given belongs to the installer, so it must not turn into the new account's
    // own.
    EXPECT_FALSE(manager->password().has_value());
}

// Asks for the installer's account and gives up in the dialog: by Cancel, or
// by too many wrong passwords.
void giveUpOnTheInstallerPassword(DWAccountTest& test, bool cancel) {
    // The ASSERT macros return from this helper only, not from the test that called it. The two
    // callers do nothing after it, so a failure here still ends them.
    auto& harness = test.harness;
    test.addInstaller();
    ASSERT_TRUE(test.showPane());
    ASSERT_TRUE(test.choose("Use the account “Installer Admin”"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    if (cancel) {
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Password Panel Cancel") && harness.driver.isEnabled("Password Panel Cancel"); }));
        ASSERT_TRUE(harness.press("Password Panel Cancel"));
    } else {
        // Exactly the allowed number of wrong tries. The last one has to close the dialog and
        // answer Stay, just as Cancel does.
        for (int i = 0; i < CreateDWAccountController::kMaxClonedPasswordAttempts; ++i)
            ASSERT_TRUE(test.typeInstallerPassword("wrong"));
    }
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Stay);
    harness.settle();
    EXPECT_FALSE(harness.driver.exists("Password Panel Field"));
    EXPECT_EQ(harness.current(), CreateDWAccountController::kPaneIdentifier);
    // Giving up leaves no trace in the manager, so a later Continue starts from nothing.
    EXPECT_FALSE(test.manager->shouldCreateUser());
    EXPECT_FALSE(test.manager->clonedUserPassword().has_value());
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
}

TEST_F(DWAccountTest, CancellingTheInstallerPasswordKeepsThePane) { giveUpOnTheInstallerPassword(*this, true); }

TEST_F(DWAccountTest, TooManyWrongInstallerPasswordsEndTheDialog) { giveUpOnTheInstallerPassword(*this, false); }

TEST_F(DWAccountTest, AFailedCreationShowsItsAlertAndKeepsTheButtonsDisabled) {
    harness.neighbours.networking->answers.set("DirwellNodesExist", true);
    // Without the hook no record is made and the fake's own answer counts, which this test needs
    // to be a failure.
    harness.neighbours.systemAdministration->createUser = nullptr;
    addUser("grace", "Grace Hopper", 1200, false, "cobol");
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(choose("Log in with a network account"));
    ASSERT_TRUE(harness.type("DWUsername", "grace"));
    ASSERT_TRUE(harness.type("DWPassword", "cobol"));
    // Name and password are right, so the check passes and it is the creation that fails. The
    // answer is therefore KeepButtonsDisabled and not the Stay of a refused check.
    EXPECT_EQ(continueAndWait(1), Action::KeepButtonsDisabled);
    EXPECT_FALSE(manager->shouldCreateUser());
    // The alert may come up after the item has answered, so it is waited for.
    EXPECT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Message"); }));
}

}  // namespace
