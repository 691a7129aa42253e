// The cloud sign-in pane in the real setup window over fake neighbours and a
// scripted cloud back end: what each way an attempt ends does, the store
// step, set up later, and what is recorded.

#include "cloudaccount/signin/CirrantLoginFlowItem.h"
#include "cloudaccount/signin/CirrantLoginViewController.h"

#include "cloudaccount/CirrantManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAppDelegate.h"
#include "support/fakes/FakeCirrantUtilities.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fakes::FakeCloudAccountBackEnd;
using platform::Value;
using platform::cloudaccounts::AuthenticationAssistant;
using testing_support::PaneHarness;
using Pane = CirrantLoginViewController;

constexpr const char* kAccount = "ada@cloud.example";

Value adaResults(const char* name = kAccount) {
    return Value::dictionary({{"AccountName", Value(name)}, {"AccountID", Value("001234.ada")}});
}

class CirrantLoginPaneTest : public ::testing::Test {
protected:
    CirrantLoginPaneTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The pane's own wording, beside the window's table the harness writes.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        platform::cloudaccounts::CloudAccountServices::setBackEnd(backEnd);
        harness.neighbours.networking->answers.set("internetIsReachable", true);
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return cirrant; };
            factories.cirrantManager = [this] { return cirrant; };
            factories.cirrantUtilities = [this] { return utilities; };
        };
    }
    ~CirrantLoginPaneTest() override {
        platform::cloudaccounts::CloudAccountServices::setBackEnd(nullptr);
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    bool showPane() {
        return harness.show(CirrantLoginFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(Pane::kIdentifier);
    }
    std::shared_ptr<Pane> pane() { return std::dynamic_pointer_cast<Pane>(harness.pane()); }

    // Types the name and a password and presses Continue.
    // The name is typed only when the field is empty, as it stays across attempts.
    void signIn(const char* name = kAccount, const char* password = "analytical engine") {
        if (harness.driver.text(AuthenticationAssistant::kAccountNameField).empty()) {
            ASSERT_TRUE(harness.type(AuthenticationAssistant::kAccountNameField, name));
        }
        ASSERT_TRUE(harness.type(AuthenticationAssistant::kPasswordField, password));
        ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
        harness.settle();
    }
    std::string errorShown() {
        return harness.driver.isShown(Pane::kValidationErrorField) ? harness.driver.text(Pane::kValidationErrorField)
                                                                   : std::string();
    }
    bool movedOn() {
        if (harness.waitForCompletions(1)) return true;
        for (const auto& line : harness.capture.texts()) ADD_FAILURE() << line;
        return false;
    }

    std::shared_ptr<FakeCloudAccountBackEnd> backEnd = std::make_shared<FakeCloudAccountBackEnd>();
    std::shared_ptr<CirrantManager> cirrant = CirrantManager::make(CirrantManagerServices{});
    std::shared_ptr<fakes::FakeCirrantUtilities> utilities = std::make_shared<fakes::FakeCirrantUtilities>();
    PaneHarness harness;
};

TEST_F(CirrantLoginPaneTest, AWrongPasswordShowsTheGenericErrorAndTheRightOneWithItsCodeSignsIn) {
    backEnd->answers.set("authenticateWith", FakeCloudAccountBackEnd::Script([](const auto& request) {
        if (request.password.reveal() != "analytical engine") return FakeCloudAccountBackEnd::failure(-7006);
        if (request.code.empty()) return FakeCloudAccountBackEnd::failure(-7050);
        if (request.code.reveal() != "314159") return FakeCloudAccountBackEnd::failure(-7051);
        return FakeCloudAccountBackEnd::success(adaResults(), "the token");
    }));
    ASSERT_TRUE(showPane());
    EXPECT_EQ(harness.pane()->templateView()->title(), "Sign In with Your Corvane Account");

    signIn(kAccount, "wrong");
    EXPECT_EQ(errorShown(), "Your account name or password is incorrect.");
    EXPECT_EQ(harness.driver.text(AuthenticationAssistant::kAccountNameField), kAccount) << "the name stays";
    EXPECT_EQ(harness.completions(), 0u);

    signIn();
    ASSERT_TRUE(harness.driver.isShown(AuthenticationAssistant::kCodeField)) << "the code is asked";
    EXPECT_FALSE(utilities->calls.contains("fetchCirrantInfo")) << "nobody signed in yet";
    ASSERT_TRUE(harness.type(AuthenticationAssistant::kCodeField, "314159"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(movedOn());
    EXPECT_TRUE(utilities->calls.contains("fetchCirrantInfo")) << "the sign-in state from before is refreshed";

    EXPECT_TRUE(backEnd->calls.contains("authenticate ada@cloud.example password code"));
    EXPECT_TRUE(backEnd->calls.contains("signIn ada@cloud.example token cloud"));
    EXPECT_EQ(cirrant->username(), std::optional<std::string>(kAccount));
    EXPECT_EQ(cirrant->password(), std::optional<platform::Secret>(platform::Secret("analytical engine")));
    EXPECT_EQ(cirrant->pet(), std::optional<platform::Secret>(platform::Secret("the token")));
    EXPECT_TRUE(cirrant->existing());
    EXPECT_TRUE(cirrant->agreedToTOS());
    EXPECT_FALSE(cirrant->abortSetup());
    EXPECT_TRUE(cirrant->repromptDelegate());
    for (const auto& line : harness.capture.texts()) {
        EXPECT_EQ(line.find("analytical engine"), std::string::npos) << line;
        EXPECT_EQ(line.find("314159"), std::string::npos) << line;
        EXPECT_EQ(line.find("the token"), std::string::npos) << line;
    }
}

// The notification centre may come in front while the pane is shown (the
// verification codes), and no longer once the pane moves on.
TEST_F(CirrantLoginPaneTest, HelperProcessesMayComeForwardOnlyWhileThePaneIsShown) {
    auto delegate = std::make_shared<fakes::FakeAppDelegate>();
    harness.neighbours.appDelegate = delegate;
    backEnd->answers.set("authenticateWith", FakeCloudAccountBackEnd::Script([](const auto&) {
        return FakeCloudAccountBackEnd::success(adaResults(), "the token");
    }));
    // The last permission given (the run's end is recorded too).
    auto lastCall = [&] {
        std::string last;
        for (const auto& line : delegate->calls.lines())
            if (line.starts_with("setHelperProcessesAllowed")) last = line;
        return last;
    };
    ASSERT_TRUE(showPane());
    EXPECT_EQ(lastCall(), "setHelperProcessesAllowed 1");

    signIn();
    ASSERT_TRUE(movedOn());
    EXPECT_EQ(lastCall(), "setHelperProcessesAllowed 0");
}

TEST_F(CirrantLoginPaneTest, EachWayAnAttemptEndsHasItsReaction) {
    struct Case {
        std::int64_t code;
        bool movesOn;           // the pane is left forward
        bool aborts;            // cloud setup given up
        const char* errorLine;  // shown under the fields (empty: nothing)
        bool continuation;      // the new-account setup information kept
    } cases[] = {
        {-7006, false, false, "Your account name or password is incorrect.", false},
        {-7003, false, false, "", false},
        {-7051, false, false, "Your account name or password is incorrect.", false},
        {-7099, false, false, "Your account name or password is incorrect.", false},
        // Last: the pane is left.
        {-7038, true, true, "", false},
    };
    ASSERT_TRUE(showPane());
    std::size_t completions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        backEnd->answers.set("authenticate", FakeCloudAccountBackEnd::failure(c.code));
        signIn();
        if (c.movesOn) {
            ASSERT_TRUE(harness.waitForCompletions(++completions));
        } else {
            EXPECT_EQ(harness.completions(), completions);
            EXPECT_EQ(errorShown(), c.errorLine);
        }
        EXPECT_EQ(cirrant->abortSetup(), c.aborts);
        EXPECT_FALSE(cirrant->username()) << "nothing recorded without a sign-in";
    }
}

TEST_F(CirrantLoginPaneTest, CreatingAnAccountKeepsItsSetupInformationAndGoesToTheAlternatePane) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type(AuthenticationAssistant::kAccountNameField, "new@cloud.example"));
    ASSERT_TRUE(harness.press(AuthenticationAssistant::kCreateAccountButton));
    ASSERT_TRUE(movedOn());
    EXPECT_EQ(harness.completion(), PelwickWindowControllerFlowCompletionAction::Forward);
    const Value continuation = cirrant->continuationData();
    const Value* name = continuation.find("AccountName");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name->stringValue(), "new@cloud.example");
}

TEST_F(CirrantLoginPaneTest, SettingUpLaterAsksOnceThenGoesOnAtOnce) {
    ASSERT_TRUE(showPane());
    auto shown = pane();
    shown->userDeclinedCirrant();
    ASSERT_TRUE(harness.pumpUntil([&] { return shown->skipConfirmation() != nullptr; }));
    ASSERT_TRUE(harness.press("Don’t Skip"));
    harness.settle();
    EXPECT_EQ(harness.completions(), 0u) << "not skipping restarts the sign-in";
    EXPECT_TRUE(shown->didRebuke());
    EXPECT_FALSE(cirrant->abortSetup());

    shown->userDeclinedCirrant();
    ASSERT_TRUE(movedOn()) << "the second time goes on without asking";
    EXPECT_FALSE(shown->skipConfirmation());
    EXPECT_TRUE(cirrant->abortSetup());
    EXPECT_EQ(backEnd->calls.countOperation("authenticate"), 0u);
}

TEST_F(CirrantLoginPaneTest, SkippingAfterTheConfirmationGivesUpCloudSetup) {
    ASSERT_TRUE(showPane());
    auto shown = pane();
    shown->userDeclinedCirrant();
    ASSERT_TRUE(harness.pumpUntil([&] { return shown->skipConfirmation() != nullptr; }));
    ASSERT_TRUE(harness.press("Skip"));
    ASSERT_TRUE(movedOn());
    EXPECT_TRUE(cirrant->abortSetup());
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 Cirrant"));
}

TEST_F(CirrantLoginPaneTest, DifferentAccountsSignInTheCloudThenRecordTheStoreAccount) {
    backEnd->answers.set("authenticateWith", FakeCloudAccountBackEnd::Script([](const auto& request) {
        return FakeCloudAccountBackEnd::success(adaResults(request.accountName.c_str()),
                                                "token of " + request.accountName);
    }));
    ASSERT_TRUE(showPane());
    auto shown = pane();
    shown->useDifferentIDsButtonPressed();
    harness.settle();
    EXPECT_EQ(shown->mode(), 1);
    EXPECT_EQ(shown->templateView()->title(), "Sign In to the Cloud");

    signIn("cloud@cloud.example");
    ASSERT_TRUE(harness.pumpUntil([&] { return shown->mode() == 2; }));
    EXPECT_EQ(shown->templateView()->title(), "Sign In to the Stores");
    EXPECT_EQ(cirrant->username(), std::optional<std::string>("cloud@cloud.example"));

    signIn("store@cloud.example");
    ASSERT_TRUE(movedOn());
    EXPECT_EQ(cirrant->commerceAccountUsername(), std::optional<std::string>("store@cloud.example"));
    EXPECT_EQ(cirrant->commerceAccountPET(), std::optional<platform::Secret>(platform::Secret("token of store@cloud.example")));
    EXPECT_EQ(backEnd->calls.countOperation("signIn"), 1u) << "the per-user run signs no store account in";
    EXPECT_TRUE(backEnd->calls.contains("signIn cloud@cloud.example token cloud"));
}

TEST_F(CirrantLoginPaneTest, BackWalksTheStepsOfDifferentAccountsBack) {
    backEnd->answers.set("authenticate", FakeCloudAccountBackEnd::success(adaResults(), "t"));
    ASSERT_TRUE(showPane());
    auto shown = pane();
    shown->useDifferentIDsButtonPressed();
    harness.settle();
    signIn();
    ASSERT_TRUE(harness.pumpUntil([&] { return shown->mode() == 2; }));
    // The pane is the run's first: Back is asked as the window would ask it.
    std::vector<bool> answers;
    auto answer = [&](ViewNavigating&, bool proceed) { answers.push_back(proceed); };
    shown->backwardPaneWithHandler(answer);
    EXPECT_EQ(shown->mode(), 1);
    shown->backwardPaneWithHandler(answer);
    EXPECT_EQ(shown->mode(), 0);
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(shown->templateView()->title(), "Sign In with Your Corvane Account");
    EXPECT_EQ(harness.completions(), 0u);
    // In the first step the assistant has Back: it ends its attempt as gone
    // back, and the pane asks the window for the previous pane.
    shown->backwardPaneWithHandler(answer);
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), PelwickWindowControllerFlowCompletionAction::Back);
}

TEST_F(CirrantLoginPaneTest, AFailedSignInToTheServicesRestartsWithItsDescription) {
    backEnd->answers.set("authenticate", FakeCloudAccountBackEnd::success(adaResults(), "t"));
    backEnd->answers.set("signIn", false);
    backEnd->answers.set("signInError", std::optional<platform::Error>(platform::Error(
                                            "corvane.test", 1, Value::dictionary({{platform::kErrorLocalizedDescriptionKey,
                                                                                   Value("The services are busy.")}}))));
    ASSERT_TRUE(showPane());
    signIn();
    EXPECT_EQ(errorShown(), "The services are busy.");
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_FALSE(cirrant->username()) << "nothing recorded before the services signed in";
    EXPECT_TRUE(cirrant->existing());
    EXPECT_FALSE(utilities->calls.contains("fetchCirrantInfo")) << "nobody signed in";
}

TEST_F(CirrantLoginPaneTest, WithAutoAdvanceContinuePassesWithoutTheAssistant) {
    ASSERT_TRUE(showPane());
    std::vector<bool> answers;
    auto answer = [&](ViewNavigating&, bool proceed) { answers.push_back(proceed); };
    pane()->forwardPaneWithHandler(answer);
    EXPECT_EQ(answers, std::vector<bool>{false}) << "without auto-advance the assistant has Continue";
    harness.neighbours.autoAdvance->active = true;
    pane()->forwardPaneWithHandler(answer);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(backEnd->calls.countOperation("authenticate"), 0u);
}

}  // namespace
