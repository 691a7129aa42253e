// The create-account pane in the real window, headless: a person types into
// it by accessibility identifier, bad input shows the pane's message and
// loses nothing typed, and good input leaves through the flow item with the
// account made by the (fake) daemon and the run told to quit.

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"

#include "accounts/AccountsTestUsers.h"

#include "accounts/AccountsTestLog.h"
#include "accounts/AccountsTestPane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using accounts_testing::addUser;

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using platform::directory::UserDatabase;


// GoogleTest builds a new fixture for each test, so typed text, recorded calls and the manager's
// state start afresh. The test keeps its own share of the manager and can inspect it after the
// pane has used it.
struct CreateAccountPaneTest : ::testing::Test {
    PaneHarness harness;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();

    // This runs before the test body, so the texts and fakes are in place by the time a test calls
    // showPane(), and a test can still replace a fake before that call.
    void SetUp() override {
        // The shipped English texts, so the messages read as a person sees them.
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        // Tables cached under an earlier resource root would otherwise still be used.
        platform::StringTable::clearCache();
        // Reports ready at once, so no test waits for a real session or runs into the timeout.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        harness.neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            return accounts_testing::createUserFrom(info);
        };
    }

    // Returns whether the pane came up. Tests assert on it because every later step needs the
    // pane's fields.
    bool showPane() { return accounts_testing::showCreateAccountPane(harness, manager); }

    // The critical alert shown over the pane: its title, answered with its only button.
    std::string dismissAlert() {
        // Stays empty when none of the known titles is on screen, so the caller's comparison fails
        // instead of passing by chance.
        std::string title;
        harness.pumpUntil([&] { return harness.driver.exists("Go Back"); });
        // Taken before the button is pressed, since the alert's text is gone once it is dismissed.
        const std::string screen = harness.driver.describe();
        for (const char* candidate :
             {"The passwords don’t match.", "This name is already in use.", "Some information is missing.",
              "The hint contains the password.", "The password is too short."})
            if (screen.find(candidate) != std::string::npos) title = candidate;
        harness.press("Go Back");
        // Lets the dismissal finish, so the caller reads and types into the pane and not the
        // alert.
        harness.settle();
        return title;
    }
};

// The derived name is live until the account name is edited by hand. After that, changes to the
// full name must leave it alone.
TEST_F(CreateAccountPaneTest, TheAccountNameFollowsTheFullNameUntilThePersonTypesOne) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    EXPECT_EQ(harness.driver.text("accountName"), "adalovelace");
    // Five picture choices, each with a name a screen reader reads, the first chosen.
    for (const char* name : {"Panda", "Cow", "Chicken", "Fox", "Owl"}) EXPECT_TRUE(harness.driver.exists(name)) << name;

    ASSERT_TRUE(harness.type("accountName", "x"));  // typed at the end: "adalovelacex"
    // Typing appends, so the full name is now "Ada Lovelace King". If the link were still active
    // the account name would become "adalovelaceking".
    ASSERT_TRUE(harness.type("fullNameField", " King"));
    EXPECT_EQ(harness.driver.text("accountName"), "adalovelacex");
}

// Two failed attempts in one pane: a mismatch, which empties the passwords, then a name conflict,
// which must not.
TEST_F(CreateAccountPaneTest, BadInputShowsItsMessageAndLosesNothingTyped) {
    addUser("taken", "Taken Person", 510);
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("password", "correct horse"));
    // Two letters are swapped and the length is the same, so only a comparison of the contents
    // finds the difference.
    ASSERT_TRUE(harness.type("passwordVerify", "correct hrose"));
    ASSERT_TRUE(harness.type("passwordHint", "stable"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The count is cumulative over the test, which is why the second press waits for 2.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Stay);
    // The alert has to be answered before the fields below are used again.
    EXPECT_EQ(dismissAlert(), "The passwords don’t match.");
    // Both password fields are emptied; the names and the hint stay.
    EXPECT_TRUE(harness.driver.find<platform::ui::SecureTextField>("password")->isEmpty());
    EXPECT_TRUE(harness.driver.find<platform::ui::SecureTextField>("passwordVerify")->isEmpty());
    EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
    EXPECT_EQ(harness.driver.text("passwordHint"), "stable");

    // The mismatch emptied both fields, so the passwords are typed in full again.
    ASSERT_TRUE(harness.type("password", "correct horse"));
    ASSERT_TRUE(harness.type("passwordVerify", "correct horse"));
    // Replaces the whole text. type() would append to the derived name and give
    // "adalovelacetaken", which nobody has.
    harness.driver.find<platform::ui::TextField>("accountName")->userDidEdit("taken");
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(2));
    EXPECT_EQ(harness.completion(), Action::Stay);
    EXPECT_EQ(dismissAlert(), "This name is already in use.");
    EXPECT_TRUE(harness.driver.isShown("accountNameFail"));
    EXPECT_FALSE(harness.driver.find<platform::ui::SecureTextField>("password")->isEmpty());
    // Covers both attempts: validation has to refuse the input before the daemon is asked for
    // anything.
    EXPECT_EQ(harness.neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
}

// Follows one good submission from the typed fields through the creation request and the session
// switch to the clearing of the password.
TEST_F(CreateAccountPaneTest, GoodInputMakesTheAccountAndQuitsForTheNewSession) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("password", "correct horse"));
    ASSERT_TRUE(harness.type("passwordVerify", "correct horse"));
    ASSERT_TRUE(harness.type("passwordHint", "stable"));
    ASSERT_TRUE(harness.press("Fox"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);

    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    // No account name was typed, so the derived one must reach the daemon.
    EXPECT_EQ(*info.value("kUserName"), platform::Value("adalovelace"));
    EXPECT_EQ(*info.value("kUserFullName"), platform::Value("Ada Lovelace"));
    EXPECT_EQ(*info.value("kHint"), platform::Value("stable"));
    // The password travels as a secret, apart from the plain values. The null check has to stop
    // the test before the pointer is used.
    ASSERT_NE(info.secret("kPassword"), nullptr);
    EXPECT_EQ(info.secret("kPassword")->reveal(), "correct horse");
    EXPECT_TRUE(harness.neighbours.systemAdministration->calls.contains("performFastUserSwitch 502 demo false"));
    EXPECT_TRUE(manager->shouldCreateUser());
    // The new session has the password now; setup keeps none.
    EXPECT_FALSE(manager->password().has_value());
    // The fields may be emptied after the completion arrives, so the test keeps the event loop
    // running until the first one is.
    ASSERT_TRUE(harness.pumpUntil(
        [&] { return harness.driver.find<platform::ui::SecureTextField>("password")->isEmpty(); }));
    EXPECT_TRUE(harness.driver.find<platform::ui::SecureTextField>("passwordVerify")->isEmpty());
    // Searches the captured log for the exact password typed above; no line may contain it.
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, "correct horse"));
}

// A daemon failure ends differently from bad input: the completion is KeepButtonsDisabled instead
// of Stay, and the same pane remains current.
TEST_F(CreateAccountPaneTest, AFailedCreationKeepsThePaneAndOffersItAgain) {
    // Takes away the creator installed by SetUp, so the request cannot succeed although the input
    // is valid.
    harness.neighbours.systemAdministration->createUser = nullptr;
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("password", "correct horse"));
    ASSERT_TRUE(harness.type("passwordVerify", "correct horse"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    // The flag is true after a successful creation, so here it shows that the failure was not
    // recorded as an account made.
    EXPECT_FALSE(manager->shouldCreateUser());
    EXPECT_EQ(harness.current(), CreateUserAccountController::kPaneIdentifier);
}

// Hiding the cloud-reset option gives the cloud sign-in up (no single-sign-on
// context exists in this setup), so the account is made without it; a shown
// option leaves the sign-in alone and starts ticked.
TEST(CreateAccountPaneCloudReset, AHiddenOptionGivesTheCloudSignInUp) {
    struct Case {
        const char* name;
        bool reachable;
        bool joinedWiFi;
        bool shown;
    } cases[] = {
        {"online", true, false, true},
        {"offline after a Wi-Fi join", false, true, true},
        {"offline, never on Wi-Fi", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row keeps recorded calls apart; a "setAbortSetup 1" left over
        // from a hidden row would spoil a later shown one.
        PaneHarness harness;
        // The answers are set before the pane is shown, so they are already there when it decides
        // about the option.
        harness.neighbours.networking->answers.set("internetIsReachable", c.reachable);
        harness.neighbours.networking->answers.set("wasConnectedToWiFi", c.joinedWiFi);
        auto manager = std::make_shared<LocalUserAccountManager>();
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        ASSERT_TRUE(accounts_testing::showCreateAccountPane(harness, manager));
        EXPECT_EQ(harness.driver.isShown("CirrantPasswordCheckbox"), c.shown);
        // Checked in both directions: the call must be present when the option is hidden and
        // absent when it is shown.
        EXPECT_EQ(harness.neighbours.cirrant->calls.contains("setAbortSetup 1"), !c.shown);
        // The cast gives null if another pane is current, so the assertion below guards the last
        // check.
        auto pane = std::dynamic_pointer_cast<CreateUserAccountController>(harness.pane());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->allowCorvaneIDPasswordReset(), c.shown);
    }
}

}  // namespace
