// The local-password prompt: a known password is handed on without a sheet;
// otherwise the local-authentication sheet asks, locked to the user's full
// name, and only a password the directory accepts comes back; the directory
// is asked off the main thread and a silent one ends in the sheet's failure
// within its bound; the shield of the screen lock holds the sheet back;
// every completion runs exactly once.

#include "accounts/LocalUserAccountManager.h"
#include "accounts/prompt/HXPromptForLocalSecret.h"

#include "flow/state/SetupStateManager.h"
#include "PrivateBus.h"
#include "platform/directory/DirectoryBusNames.h"
#include "platform/directory/DirectoryNodeClient.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/localauth/AuthenticationSheet.h"
#include "platform/loginservice/LoginService.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/ui/controls/SecureTextField.h"
#include "support/FakeNeighbours.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeDirectoryNode.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::Secret;
using platform::localauth::AuthenticationSheet;
using namespace std::chrono_literals;

// Each test starts with one administrator, ada, in the user database, an agent that knows her full
// name, and a key window. Members are built in the order they are declared, so root exists before
// the other members and is destroyed after them, and the constructor body writes the user record
// once all of them are there.
class LocalSecretPrompt : public ::testing::Test {
protected:
    LocalSecretPrompt() {
        // The cached secret is reached through static calls and so is not tied to a fixture
        // object. It is cleared here and again in the destructor, or a password from one test
        // could answer the prompt of the next without a sheet.
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        auto transaction = platform::directory::UserDatabase::begin();
        platform::directory::UserRecord ada;
        ada.shortName = "ada";
        ada.fullName = "Ada Lovelace";
        ada.uid = 501;
        ada.gid = 20;
        ada.home = "/home/ada";
        ada.administrator = true;
        // The tests that expect success type this same password; anything else, such as "wrong",
        // has to be refused.
        ada.passwordVerifier = *platform::directory::PasswordVerifier::make(Secret("correct horse"));
        transaction->records().push_back(ada);
        // EXPECT is used because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(transaction->commit());
        neighbours.userAgent->answers.set("getUserFullName", std::optional<std::string>("Ada Lovelace"));
        // The prompt can be given a weak pointer to the window, so the fixture holds the owning
        // one for as long as the test runs.
        window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 800, 600});
        window->makeKeyAndOrderFront();
    }
    ~LocalSecretPrompt() override { HXPromptForLocalSecret::resetCachedLocalSecretForTesting(); }

    // Asks, and counts the completions.
    void ask(const std::shared_ptr<SetupStateManager>& state) {
        HXPromptForLocalSecret::getLocalSecretWithWindow(window, "Enter your password", state,
                                                         [this](std::optional<Secret> password) {
                                                             // The count is not set back here, so it adds up over
                                                             // several calls of ask within a test, while answer
                                                             // holds just the latest result.
                                                             ++completions;
                                                             answer = std::move(password);
                                                         });
        driver.runUntilIdle();
    }
    bool sheetShown() {
        // Existence is checked first, so isShown is not asked about a field that no sheet has
        // created.
        return driver.exists(AuthenticationSheet::kPasswordField) && driver.isShown(AuthenticationSheet::kPasswordField);
    }
    // The administrator sheet opens with a name already in its field, which has to go before
    // another is typed.
    void clearName() { driver.find<platform::ui::TextField>(AuthenticationSheet::kUserNameField)->stringValue.set(""); }
    // Types a password, presses OK and waits for the directory's answer.
    void submit(const char* password) {
        // Both counts are taken before OK is pressed, so the wait below measures what this press
        // caused and not an earlier one. The ASSERTs in here leave submit alone, not the test that
        // called it.
        const auto asked = checks.directory->calls.lines().size();
        const int ended = completions;
        ASSERT_TRUE(driver.type(AuthenticationSheet::kPasswordField, password));
        ASSERT_TRUE(driver.press(AuthenticationSheet::kOKButton));
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            // A new directory call is not enough, since the answer still has to travel back to the
            // sheet. The wait therefore also needs either a completion (accepted) or an enabled
            // field (refused). For "wrong" the calls go from 0 to 1 and the field opens again; for
            // "correct horse" they go from 1 to 2 and completions from 0 to 1. Testing completions
            // first also avoids looking up the field of a sheet that has closed.
            return checks.directory->calls.lines().size() > asked &&
                   (completions > ended ||
                    driver.find<platform::ui::SecureTextField>(AuthenticationSheet::kPasswordField)->enabled());
        }));
    }
    bool noteShown() { return driver.exists("LocalAuthNote") && driver.isShown("LocalAuthNote"); }

    testing_support::TempRoot root;
    fakes::InProcessPrivilegedChecks checks;
    platform::ui::UITestDriver driver;
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<platform::ui::Window> window;
    int completions = 0;
    std::optional<Secret> answer;
};

// Both kinds of run are given the password in advance, in the account manager and in the
// cloud-account state alike, and must pass it on with a single completion.
TEST_F(LocalSecretPrompt, AKnownPasswordComesWithoutASheet) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
    };
    for (const auto& c : {Case{"first boot, after account creation", HXPrimaryType::Pelwick},
                          Case{"per-user run, after the cloud sign-in", HXPrimaryType::MiniDrummet}}) {
        SCOPED_TRACE(c.name);
        // Without this the second case could be answered from what the first one left in the
        // cache. Setting completions back to 0 makes the later count of 1 belong to this case.
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        completions = 0;
        auto state = neighbours.makeState(c.primary, HXSecondaryType::None);
        auto accounts = std::make_shared<LocalUserAccountManager>();
        accounts->setPassword(Secret("typed at creation"));
        state->setLocalUserAccountManager(accounts);
        neighbours.cirrant->setLocalUserSecret(Secret("typed at creation"));
        ask(state);
        EXPECT_EQ(completions, 1);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->reveal(), "typed at creation");
        EXPECT_FALSE(sheetShown());
    }
}

TEST_F(LocalSecretPrompt, TheSheetAsksForTheNamedUserAndOnlyAnAcceptedPasswordComesBack) {
    // No account manager password and no cloud-account secret are set here, so the prompt has to
    // fall back to the sheet.
    auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    ask(state);
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(driver.text(AuthenticationSheet::kUserNameField), "Ada Lovelace");
    EXPECT_FALSE(driver.find<platform::ui::TextField>(AuthenticationSheet::kUserNameField)->editable())
        << "the name is locked";

    submit("wrong");
    EXPECT_EQ(completions, 0) << "a refused password keeps the sheet up";
    EXPECT_TRUE(sheetShown());
    EXPECT_EQ(driver.text("LocalAuthNote"), "The name or password is not correct.");
    EXPECT_TRUE(driver.find<platform::ui::SecureTextField>(AuthenticationSheet::kPasswordField)->enabled());
    // Comparing the whole list shows that exactly one question was asked, by the short name "ada"
    // and not the full name on the sheet, and that the recorded call does not contain the
    // password.
    EXPECT_EQ(checks.directory->calls.lines(), std::vector<std::string>{"verifyPassword ada"}) << "the directory decides";

    submit("correct horse");
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reveal(), "correct horse");
    EXPECT_FALSE(sheetShown());

    // Asking again right after a success would complete at once if the typed password had been
    // cached. The sheet appears instead, and cancelling it raises completions from 1 to 2 and
    // replaces the earlier "correct horse" with nullopt.
    ask(state);
    EXPECT_TRUE(sheetShown()) << "a password typed into the sheet is not remembered";
    ASSERT_TRUE(driver.press(AuthenticationSheet::kCancelButton));
    driver.runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(answer);
}

TEST_F(LocalSecretPrompt, TheShieldHoldsTheSheetBackUntilItIsDown) {
    auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    platform::loginservice::LoginService service;
    // The screen is locked before the prompt is asked for, and for uid 501, the same user the
    // fixture put into the database.
    service.lockScreen(501);
    ask(state);
    // Three seconds on the driver's clock give a sheet that ignores the shield time to show up;
    // after the unlock one second is enough for it to appear.
    driver.advance(3s);
    EXPECT_FALSE(sheetShown());
    service.unlockScreen(501);
    driver.advance(1s);
    driver.runUntilIdle();
    EXPECT_TRUE(sheetShown());
    // The sheet must hang on the window that was passed in, not merely be visible somewhere.
    EXPECT_EQ(window->attachedSheet() != nullptr, true);
    // Cancelling shows that a request which was held back still completes, and does so once.
    ASSERT_TRUE(driver.press(AuthenticationSheet::kCancelButton));
    driver.runUntilIdle();
    EXPECT_EQ(completions, 1);
}

// Whenever no sheet can be built for the user (no agent to name them, a name
// that never comes, no window to carry the sheet), the caller hears nothing
// came, exactly once, and no sheet waits for a password it cannot accept.
TEST_F(LocalSecretPrompt, WhenNoSheetCanBeBuiltTheCompletionGetsNothingOnce) {
    struct Case {
        const char* name;
        bool agent;
        // A missing name and an empty one are separate cases, because an optional holding an empty
        // string still counts as set. In the case without an agent the value is not used.
        std::optional<std::string> fullName;
        bool window;
    };
    const Case cases[] = {
        {"no per-user agent", false, std::nullopt, true},
        {"the agent knows no full name", true, std::nullopt, true},
        {"the agent answers an empty full name", true, std::string(), true},
        {"no window for the sheet", true, std::string("Ada Lovelace"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own neighbours, so removing the agent in one does not carry over to
        // the next or to the fixture's set.
        auto fakes = testing_support::FakeNeighbours::all();
        if (c.agent)
            fakes.userAgent->answers.set("getUserFullName", c.fullName);
        else
            fakes.userAgent = nullptr;
        auto state = fakes.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        completions = 0;
        // A leftover value is planted first, so the empty answer checked below can only come from
        // the completion having run with nullopt.
        answer = Secret("stale");
        HXPromptForLocalSecret::getLocalSecretWithWindow(
            c.window ? window : std::weak_ptr<platform::ui::Window>(), "Enter your password", state,
            [this](std::optional<Secret> password) {
                ++completions;
                answer = std::move(password);
            });
        driver.runUntilIdle();
        // Five more seconds give a late sheet or a second completion the chance to show itself
        // before the checks.
        driver.advance(5s);
        driver.runUntilIdle();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(answer);
        EXPECT_FALSE(sheetShown());
    }
}

// The administrator prompt returns a uid along with the password. An unset optional means that no
// answer came, which keeps it apart from uid 0, the value that must not be handed out.
TEST_F(LocalSecretPrompt, AnAdministratorPromptNeverHandsOutUidZero) {
    std::optional<std::uint32_t> uid;
    std::optional<Secret> password;
    HXPromptForLocalSecret::getAnyAdminSecretWithWindow(window, "Authorise the update",
                                                        [&](std::uint32_t u, std::optional<Secret> p) {
                                                            uid = u;
                                                            password = std::move(p);
                                                        });
    driver.runUntilIdle();
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(driver.text(AuthenticationSheet::kUserNameField), "Ada Lovelace");
    clearName();
    // The fixture adds no record for root, so even a password that is right for ada must not get
    // this name through.
    ASSERT_TRUE(driver.type(AuthenticationSheet::kUserNameField, "root"));
    ASSERT_TRUE(driver.type(AuthenticationSheet::kPasswordField, "correct horse"));
    ASSERT_TRUE(driver.press(AuthenticationSheet::kOKButton));
    EXPECT_FALSE(uid) << "an unknown name is refused and the sheet stays";
    clearName();
    ASSERT_TRUE(driver.type(AuthenticationSheet::kUserNameField, "Ada Lovelace"));
    ASSERT_TRUE(driver.type(AuthenticationSheet::kPasswordField, "correct horse"));
    ASSERT_TRUE(driver.press(AuthenticationSheet::kOKButton));
    // Acceptance takes a round trip to the directory, so the uid is waited for. It must be 501,
    // the one in ada's record, found from the full name that was typed.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return uid.has_value(); }));
    EXPECT_EQ(uid, std::optional<std::uint32_t>(501));
    ASSERT_TRUE(password);
}

// A directory service that takes the question and never answers: the sheet
// waits with its field disabled (OK does nothing meanwhile), and once the
// call's bound has passed on the clock it shows its failure, takes a new
// password, and still ends exactly once.
TEST_F(LocalSecretPrompt, ASilentDirectoryEndsInTheSheetsFailureWithinItsBound) {
    // Real bus traffic is used here in place of the fixture's in-process directory, so that the
    // time limit of an actual client call is what ends the wait.
    ipc_testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    std::mutex mutex;
    // Written by the service's handler and read by the test, hence the mutex around every use.
    std::vector<platform::ipc::Reply<bool>> held;
    auto silent = std::make_shared<platform::ipc::ExportedInterface>(platform::directory::kDirectoryInterfaceName);
    silent->on(platform::directory::kVerifyPasswordSelector, platform::ipc::In<std::optional<Secret>, platform::Value>{},
               platform::ipc::Out<bool>{},
               [&](const platform::ipc::CallContext&, std::optional<Secret>, platform::Value,
                   platform::ipc::Reply<bool> reply) {
                   std::lock_guard lock(mutex);
                   // Keeping the reply without using it is what makes the service silent: the
                   // question has arrived, and the call stays open with no answer.
                   held.push_back(std::move(reply));
               });
    platform::Error error;
    auto listener = platform::ipc::ServiceListener::make(
        {platform::directory::kDirectoryServiceName, platform::directory::kDirectoryObjectPath, bus.address(), nullptr},
        silent, nullptr, &error);
    ASSERT_TRUE(listener) << error.description();
    listener->resume();
    // From here on, directory nodes are clients on the private bus. The address is captured by
    // value, so the opener does not depend on a local of this test.
    platform::directory::DirectoryNode::setOpener(
        [address = bus.address()](const std::string& name) -> std::shared_ptr<platform::directory::DirectoryNode> {
            return std::make_shared<platform::directory::DirectoryNodeClient>(name, address);
        });

    auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    ask(state);
    ASSERT_TRUE(sheetShown());
    ASSERT_TRUE(driver.type(AuthenticationSheet::kPasswordField, "correct horse"));
    ASSERT_TRUE(driver.press(AuthenticationSheet::kOKButton));
    // The clock must not be moved until the question has reached the service; advancing earlier
    // could use up the time before the call had even started.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        std::lock_guard lock(mutex);
        return held.size() == 1;
    }));
    auto field = driver.find<platform::ui::SecureTextField>(AuthenticationSheet::kPasswordField);
    EXPECT_FALSE(field->enabled()) << "the sheet waits for the answer";
    // This second press falls in the waiting period; the size check on held further down proves
    // that it sent no second question.
    ASSERT_TRUE(driver.press(AuthenticationSheet::kOKButton));
    // One second short of the bound no failure may show yet. The next step adds six seconds, which
    // puts the clock five seconds past the bound, and then the note has to appear.
    driver.advance(platform::directory::kDirectoryCallBound - std::chrono::seconds(1));
    driver.runUntilIdle();
    EXPECT_FALSE(noteShown());
    driver.advance(std::chrono::seconds(6));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return noteShown(); }));
    EXPECT_EQ(completions, 0) << "no password came, and the sheet stays for another try";
    // This is the same field object that was found disabled above, so the sheet was opened for
    // input again and not replaced by a new one.
    EXPECT_TRUE(field->enabled());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(held.size(), 1u) << "the OK pressed while waiting asked nothing";
    }
    // Running out of time completes nothing by itself, so the single completion has to come from
    // this cancel, with no password.
    ASSERT_TRUE(driver.press(AuthenticationSheet::kCancelButton));
    driver.runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(answer);
    // The handler refers to mutex and held on this stack frame, so the listener is stopped while
    // both still exist.
    listener->stop();
}

}  // namespace
