// The cloud password re-prompt pane in the real setup window over fake
// neighbours and a scripted cloud back end, and its flow item's answers.

#include "cloudaccount/signin/CirrantLoginRepromptViewController.h"
#include "cloudaccount/signin/CirrantRepromptFlowItem.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/HXCirrantUtilities.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fakes::FakeCloudAccountBackEnd;
using platform::Value;
using platform::cloudaccounts::AuthenticationAssistant;
using testing_support::PaneHarness;
using Pane = CirrantLoginRepromptViewController;

// Serves as the cloud manager's user name, as the user agent's signed-in user and as the text
// looked for in the pane. The expected sign-in call in the first test spells the address out, so a
// change here needs the same change there.
constexpr const char* kAccount = "ada@cloud.example";

// Members are built before the constructor body, so the body can hand them to the harness and the
// platform. The harness is declared last and so destroyed first, while the manager, utilities and
// back end that it works with are still held by the fixture.
class CirrantRepromptPaneTest : public ::testing::Test {
protected:
    CirrantRepromptPaneTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // copy_file throws if the target exists or its directory is missing. The harness root must
        // therefore already hold resources/strings/en, but no Cirrant.plist.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        // The back end is set through a static call and outlives this object unless taken back,
        // which is why the destructor sets it to null.
        platform::cloudaccounts::CloudAccountServices::setBackEnd(backEnd);
        cirrant->setUsername(std::string(kAccount));
        harness.neighbours.networking->answers.set("internetIsReachable", true);
        harness.neighbours.userAgent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>(kAccount));
        // The factories give out the fixture's own manager and utilities whatever agent they are
        // passed. What the pane records can then be read straight from cirrant. They capture this,
        // so they may not be called after the fixture is gone.
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return cirrant; };
            factories.cirrantUtilities = [this] { return utilities; };
        };
        // One password is right and any other answers with failure -7006. Success echoes the
        // requested account name and carries "fresh token", the value the first test expects to
        // find in the manager afterwards.
        backEnd->answers.set("authenticateWith", FakeCloudAccountBackEnd::Script([](const auto& request) {
            if (request.password.reveal() != "analytical engine") return FakeCloudAccountBackEnd::failure(-7006);
            return FakeCloudAccountBackEnd::success(
                Value::dictionary({{"AccountName", Value(request.accountName)}, {"AccountID", Value("001234.ada")}}),
                "fresh token");
        }));
    }
    ~CirrantRepromptPaneTest() override {
        platform::cloudaccounts::CloudAccountServices::setBackEnd(nullptr);
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    // Returns null if the window does not show, if the pane does not become idle, or if it is of
    // another type. ASSERT macros need a void function, so each caller asserts on the result
    // instead.
    std::shared_ptr<Pane> showPane() {
        if (!harness.show(CirrantRepromptFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501}) ||
            !harness.waitForIdlePane(Pane::kIdentifier))
            return nullptr;
        return std::dynamic_pointer_cast<Pane>(harness.pane());
    }
    // A failed ASSERT here returns from this helper only: the test is marked as failed, but the
    // caller runs on. Settling before the return lets callers check the outcome at once.
    void typePassword(const char* password) {
        ASSERT_TRUE(harness.type(AuthenticationAssistant::kPasswordField, password));
        ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
        harness.settle();
    }
    // A hidden error field gives an empty string, so comparing with a message checks both that the
    // field is shown and what it says.
    std::string errorShown() {
        return harness.driver.isShown(Pane::kValidationErrorField) ? harness.driver.text(Pane::kValidationErrorField)
                                                                   : std::string();
    }

    std::shared_ptr<FakeCloudAccountBackEnd> backEnd = std::make_shared<FakeCloudAccountBackEnd>();
    std::shared_ptr<CirrantManager> cirrant = CirrantManager::make(CirrantManagerServices{});
    std::shared_ptr<HXCirrantUtilities> utilities = std::make_shared<HXCirrantUtilities>(
        std::make_shared<platform::cloudaccounts::InMemoryAuthenticationAccounts>());
    PaneHarness harness;
};

TEST_F(CirrantRepromptPaneTest, TheSignedInAccountsPasswordSignsTheCloudInAgain) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(harness.driver.text(AuthenticationAssistant::kAccountNameField), kAccount);
    // The account is fixed to the signed-in user, which leaves the password as the only thing to
    // type.
    EXPECT_FALSE(harness.driver.find<platform::ui::TextField>(AuthenticationAssistant::kAccountNameField)->editable());
    EXPECT_NE(harness.driver.text(Pane::kInstructionalLabel).find(kAccount), std::string::npos);

    // The refusal must leave the pane up with no completion, because the next attempt types into
    // the same pane.
    typePassword("wrong");
    EXPECT_EQ(errorShown(), "Your account name or password is incorrect.");
    EXPECT_EQ(harness.completions(), 0u);

    typePassword("analytical engine");
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(pane->signedInSuccesfully());
    EXPECT_TRUE(cirrant->userWasReprompted());
    EXPECT_TRUE(cirrant->existing());
    // The token follows the whole path: the script returns it, the pane passes it on, and the
    // manager now holds it as its pet value.
    EXPECT_EQ(cirrant->pet(), std::optional<platform::Secret>(platform::Secret("fresh token")));
    EXPECT_TRUE(backEnd->calls.contains("signIn ada@cloud.example token cloud"));
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 1 cirrant_reprompt"));
}

// A refusal of the sign-in without an error is no success: the person sees
// the generic error and may try again.
TEST_F(CirrantRepromptPaneTest, ARefusedSignInWithoutAnErrorIsNotASuccess) {
    // Only the second step is refused. The right password still passes authenticateWith, so the
    // error seen below comes from signIn and not from a wrong password.
    backEnd->answers.set("signIn", false);
    auto pane = showPane();
    ASSERT_TRUE(pane);
    typePassword("analytical engine");
    EXPECT_EQ(errorShown(), "Your account name or password is incorrect.");
    EXPECT_FALSE(pane->signedInSuccesfully());
    EXPECT_EQ(harness.completions(), 0u);
    // Collecting the answers in a vector checks their number too: a handler that was not called,
    // or was called twice, would fail the comparison just as a true would.
    std::vector<bool> answers;
    pane->forwardFromSecondPartyWithHandler([&](ViewNavigating&, bool proceed) { answers.push_back(proceed); });
    EXPECT_EQ(answers, std::vector<bool>{false}) << "Continue without a sign-in stays";
}

TEST_F(CirrantRepromptPaneTest, SetUpLaterAsksOnceAndSkippingGivesUpCloudSetup) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    // Both cancels add to this one list, so its two entries at the end show that each handler was
    // answered once. Both answers are false, even for the cancel that does end the pane.
    std::vector<bool> answers;
    pane->cancelPaneWithHandler([&](ViewNavigating&, bool proceed) { answers.push_back(proceed); });
    // The confirmation need not be up when cancelPaneWithHandler returns, so the test pumps until
    // it exists before pressing one of its buttons.
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->skipConfirmation() != nullptr; }));
    ASSERT_TRUE(harness.press("Don’t Skip"));
    harness.settle();
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_FALSE(cirrant->abortSetup());

    // No button is pressed after this second cancel, so a completion can only come if the pane
    // skips without asking again.
    pane->cancelPaneWithHandler([&](ViewNavigating&, bool proceed) { answers.push_back(proceed); });
    ASSERT_TRUE(harness.waitForCompletions(1)) << "no second confirmation";
    EXPECT_TRUE(cirrant->abortSetup());
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 cirrant_reprompt"));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

TEST_F(CirrantRepromptPaneTest, SkippingAtTheConfirmationMovesOn) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    pane->cancelPaneWithHandler([](ViewNavigating&, bool) {});
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->skipConfirmation() != nullptr; }));
    ASSERT_TRUE(harness.press("Skip"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(cirrant->abortSetup());
    // Skipping in the confirmation is noted under Cirrant, while the later cancel in the test
    // above is noted under cirrant_reprompt. Both lines carry 0 for a feature not taken.
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 Cirrant"));
}

TEST(CirrantRepromptFlowItem, RunsOnlyWithAnAgentForASignedInUser) {
    auto neighbours = testing_support::FakeNeighbours::all();
    auto utilities = std::make_shared<HXCirrantUtilities>(
        std::make_shared<platform::cloudaccounts::InMemoryAuthenticationAccounts>());
    // The lambda keeps a shared copy of the utilities, so the reset further down reaches the same
    // object the item asks.
    neighbours.adjustFactories = [utilities](SetupStateManagerFactories& factories) {
        factories.cirrantUtilities = [utilities] { return utilities; };
    };
    neighbours.networking->answers.set("internetIsReachable", true);
    auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501);
    auto item = CirrantRepromptFlowItem::descriptor().make(state);
    ASSERT_TRUE(item);
    // An optional tells a missing reply from a false one. If the second call gave no reply, the
    // false left over from the first would still fail against the expected true.
    std::optional<bool> answer;
    item->needsToRun([&](bool runs) { answer = runs; });
    EXPECT_EQ(answer, std::optional<bool>(false)) << "not signed in";
    neighbours.userAgent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>(kAccount));
    // The first question was asked while nobody was signed in. Without this reset a cached answer
    // could hide the user set on the line above.
    utilities->resetCachedValues();
    item->needsToRun([&](bool runs) { answer = runs; });
    EXPECT_EQ(answer, std::optional<bool>(true)) << "signed in";

    auto withoutAgent = testing_support::FakeNeighbours::all();
    // The agent is removed before makeState, since the state takes its neighbours from there.
    // Without one the descriptor makes no item at all, so there is nothing to ask needsToRun.
    withoutAgent.userAgent = nullptr;
    auto stateWithoutAgent = withoutAgent.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501);
    EXPECT_FALSE(CirrantRepromptFlowItem::descriptor().make(stateWithoutAgent));
}

}  // namespace
