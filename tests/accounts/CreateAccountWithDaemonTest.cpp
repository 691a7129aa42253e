// The create-account pane over the real stand-in daemon on a private bus: a
// person types bad input and sees the pane's messages, then good input; the
// daemon writes the new record, keeps its password only as a yescrypt
// verifier, makes the home for the new uid and records the switch to it.

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "daemons/HXSAConnection.h"
#include "platform/foundation/StringTable.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/FileIO.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/Window.h"
#include "platform/directory/UserDatabase.h"
#include "AccountsTestUsers.h"
#include "support/PaneHarness.h"

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "accounts/AccountsTestLog.h"
#include "accounts/AccountsTestPane.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CreateAccountWithDaemonTest : ::testing::Test {
    ipc_testing::PrivateBus bus;
    PaneHarness harness;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();

    void SetUp() override {
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        accounts_testing::writeEmptyDirectory(harness.root);
        daemon = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root",
             harness.root.path().string()},
            {},
            std::nullopt,
            true});
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
        auto client = std::make_shared<HXSAConnection>();
        harness.neighbours.adjustFactories = [client](SetupStateManagerFactories& factories) {
            factories.systemAdministration = [client](auto&&...) { return client; };
        };
        // The new user's own setup run is not started here.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
    }

    bool showPane() { return accounts_testing::showCreateAccountPane(harness, manager); }

    // Continue with what is typed: the item's answer, and the alert's title when one came.
    std::pair<Action, std::string> pressContinue(std::size_t count) {
        EXPECT_TRUE(harness.press(PaneHarness::kContinueButton));
        EXPECT_TRUE(harness.waitForCompletions(count));
        const auto action = harness.completion().value_or(Action::HideSpinnerAndForward);
        if (action != Action::Stay) return {action, ""};
        EXPECT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Go Back"); }));
        const std::string title = harness.driver.text("Alert Message");
        harness.press("Go Back");
        harness.settle();
        return {action, title};
    }
};

TEST_F(CreateAccountWithDaemonTest, BadInputShowsItsMessageAndGoodInputMakesTheUserThroughTheDaemon) {
    ASSERT_TRUE(showPane());
    struct Row {
        const char* name;
        const char* accountName;  // typed over the derived one, when set
        const char* password;
        const char* verify;
        const char* message;
    };
    const Row bad[] = {
        {"mismatched passwords", nullptr, "correct horse", "correct hrose", "The passwords don’t match."},
        {"a reserved account name", "guest", "correct horse", "correct horse", "This name is already in use."},
    };
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("passwordHint", "stable"));
    std::size_t completions = 0;
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        if (row.accountName) harness.driver.find<platform::ui::TextField>("accountName")->userDidEdit(row.accountName);
        harness.driver.find<platform::ui::SecureTextField>("password")->userDidEdit(platform::Secret(row.password));
        harness.driver.find<platform::ui::SecureTextField>("passwordVerify")->userDidEdit(platform::Secret(row.verify));
        const auto [action, title] = pressContinue(++completions);
        EXPECT_EQ(action, Action::Stay);
        EXPECT_EQ(title, row.message);
        EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
        EXPECT_EQ(harness.driver.text("passwordHint"), "stable");
    }

    harness.driver.find<platform::ui::TextField>("accountName")->userDidEdit("ada");
    harness.driver.find<platform::ui::SecureTextField>("password")->userDidEdit(platform::Secret("correct horse"));
    harness.driver.find<platform::ui::SecureTextField>("passwordVerify")->userDidEdit(platform::Secret("correct horse"));
    EXPECT_EQ(pressContinue(++completions).first, Action::Quit);

    const auto users = contentsOf(harness.root / "/var/lib/arvenel/directory/users.plist");
    EXPECT_NE(users.find("<string>ada</string>"), std::string::npos) << users;
    EXPECT_NE(users.find("<string>Ada Lovelace</string>"), std::string::npos);
    EXPECT_EQ(users.find("$y$"), std::string::npos) << "a verifier in the readable record";
    const auto shadowPath = harness.root / "/var/lib/arvenel/directory/shadow.plist";
    const auto shadow = contentsOf(shadowPath);
    EXPECT_NE(shadow.find("<key>ada</key>"), std::string::npos) << shadow;
    EXPECT_NE(shadow.find("<string>$y$"), std::string::npos) << shadow;
    struct stat info {};
    ASSERT_EQ(::stat(shadowPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto created = manager->createdUser();
    ASSERT_TRUE(created.has_value());
    const auto home = harness.root / "/home/ada";
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (::geteuid() == 0) {
        EXPECT_EQ(info.st_uid, created->userID);
    }

    const auto actions = contentsOf(harness.root / "/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"fastUserSwitch\""), std::string::npos) << actions;
    EXPECT_NE(actions.find(std::to_string(created->userID)), std::string::npos);
    // The password is in no file under the root and in no log line.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.root.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(contentsOf(entry.path()).find("correct horse"), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, "correct horse"));
    EXPECT_EQ(daemon->output().find("correct horse"), std::string::npos);
}

// A name whose home folder the daemon can neither reclaim nor move aside
// (another user's record names it): the daemon says so with its own error,
// the pane tells the person to choose another name and focuses the account
// name with everything typed kept; another name then makes the account.
TEST_F(CreateAccountWithDaemonTest, AnAccountNameWhoseHomeIsTakenIsToldAndFocusedWithNothingLost) {
    {
        auto transaction = platform::directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        platform::directory::UserRecord augusta;
        augusta.shortName = "augusta";
        augusta.fullName = "Augusta King";
        augusta.uid = 501;
        augusta.home = "/home/ada";
        transaction->records().push_back(augusta);
        ASSERT_TRUE(transaction->commit());
    }
    harness.root.write("/home/ada/notes.txt", "hers");
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    harness.driver.find<platform::ui::TextField>("accountName")->userDidEdit("ada");
    ASSERT_TRUE(harness.type("passwordHint", "stable"));
    ASSERT_TRUE(harness.type("password", "correct horse"));
    ASSERT_TRUE(harness.type("passwordVerify", "correct horse"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    EXPECT_EQ(manager->lastCreateUserFailure(), HXSACreateUserFailure::HomeFolderTaken);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Message"); }));
    EXPECT_EQ(harness.driver.text("Alert Message"), "This account name can’t be used.");
    EXPECT_NE(harness.driver.text("Alert Informative Text").find("Choose a different account name."),
              std::string::npos);
    harness.press("Go Back");
    harness.settle();
    auto* accountName = harness.driver.find<platform::ui::TextField>("accountName");
    ASSERT_NE(accountName, nullptr);
    ASSERT_NE(accountName->window(), nullptr);
    EXPECT_EQ(dynamic_cast<platform::ui::View*>(accountName->window()->firstResponder()), accountName);
    EXPECT_FALSE(harness.driver.find<platform::ui::TextField>("accountNameFail")->hidden());
    EXPECT_EQ(harness.driver.text("accountName"), "ada");
    EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
    EXPECT_EQ(harness.driver.text("passwordHint"), "stable");
    EXPECT_TRUE(harness.driver.find<platform::ui::SecureTextField>("password")->secret() ==
                platform::Secret("correct horse"));
    // What is there is left alone, and nothing of the refused creation stays.
    EXPECT_EQ(contentsOf(harness.root / "/home/ada/notes.txt"), "hers");
    EXPECT_FALSE(platform::directory::UserDatabase::userWithShortName("ada"));

    accountName->userDidEdit("adal");
    // Continue is offered again once the refused creation has handed the
    // pane back, which on a busy machine comes a moment after the alert.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isEnabled(PaneHarness::kContinueButton); }));
    EXPECT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(2));
    EXPECT_EQ(harness.completion(), Action::Quit);
    EXPECT_TRUE(platform::directory::UserDatabase::userWithShortName("adal"));
}

// The wait for the new session's ready notice, as the product makes it (no
// stand-in for the wait): it blocks the flow item's thread only, so the
// window keeps working; a session that says nothing ends, after the bound of
// the manual clock, in the transition-failure alert; the notice of the new
// session's run lets setup quit.
struct ReadyWaitTest : CreateAccountWithDaemonTest {
    static constexpr const char* kWaiting = "User Accounts: waiting at most 300 seconds for the new session";

    void SetUp() override {
        CreateAccountWithDaemonTest::SetUp();
        if (HasFatalFailure()) return;
        manager = std::make_shared<LocalUserAccountManager>();
    }

    // Good input, Continue, and on until the account exists and the wait began.
    bool createAndWait() {
        if (!showPane() || !harness.type("fullNameField", "Ada Lovelace") ||
            !harness.type("password", "correct horse") || !harness.type("passwordVerify", "correct horse") ||
            !harness.press(PaneHarness::kContinueButton))
            return false;
        return harness.pumpUntil([&] { return harness.capture.contains(kWaiting); }, std::chrono::seconds(30));
    }
};

TEST_F(ReadyWaitTest, TheWindowKeepsWorkingAndASilentSessionEndsInTheFailureAlertAfterTheBound) {
    ASSERT_TRUE(createAndWait());
    bool mainQueueRan = false;
    platform::DispatchQueue::main()->async([&] { mainQueueRan = true; });
    harness.drain();
    EXPECT_TRUE(mainQueueRan) << "the main run loop turns while the new session is awaited";
    EXPECT_EQ(harness.completions(), 0u);

    harness.driver.advance(std::chrono::seconds(299));
    harness.drain();
    EXPECT_EQ(harness.completions(), 0u) << "the wait lasts its bound";

    harness.driver.advance(std::chrono::seconds(2));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    EXPECT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Log In"); }));
    EXPECT_NE(harness.driver.describe().find("Your account was created, but setup can’t continue in it."),
              std::string::npos);
    EXPECT_TRUE(accounts_testing::anyLineContains(harness.capture, "Setup failed to launch after user creation"));
    const auto events = contentsOf(platform::analytics::AnalyticsEventService::path());
    EXPECT_NE(events.find("failedSetupLaunch"), std::string::npos) << events;
}

TEST_F(ReadyWaitTest, TheNewSessionsReadyNoticeLetsSetupQuit) {
    ASSERT_TRUE(createAndWait());
    // The new user's run posts from its own connection (in a sandbox every
    // run is the sandbox's user).
    // The test cannot see when the bus has the waiter's match in place, so
    // it posts until the notice is heard.
    platform::ipc::DistributedNotificationCenter newSession(bus.address());
    for (int attempt = 0; attempt < 50 && harness.completions() == 0; ++attempt) {
        newSession.postNotification(LocalUserAccountManager::kReadyNotification);
        harness.drain(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    EXPECT_TRUE(harness.capture.contains("User Accounts: prepped pelwick for quitting: YES"));
}

}  // namespace
