// The gate of the cloud sign-in step over fake neighbours: reachability, an
// earlier nearby-device sign-in, the launch reason, and whether the user is
// signed in (asked of the agent through the sign-in cache), with the lines
// each outcome logs; and what completing or passing the step starts.

#include "cloudaccount/signin/CirrantLoginFlowItem.h"

#include "cloudaccount/HXCirrantUtilities.h"
#include "flow/state/SetupStateManager.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Reason = HXMiniDrummetLaunchReason;
using testing_support::FakeNeighbours;

struct SignInRun {
    FakeNeighbours neighbours = FakeNeighbours::all();
    std::shared_ptr<HXCirrantUtilities> utilities = std::make_shared<HXCirrantUtilities>(
        std::make_shared<platform::cloudaccounts::InMemoryAuthenticationAccounts>());
    std::shared_ptr<SetupStateManager> state;

    explicit SignInRun(bool withAgent = true, HXSecondaryType secondary = HXSecondaryType::None) {
        if (!withAgent) neighbours.userAgent = nullptr;
        neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantUtilities = [this] { return utilities; };
        };
        state = neighbours.makeState(HXPrimaryType::MiniDrummet, secondary, 501);
    }
};

TEST(CirrantLoginGate, TheStepRunsOnlyOnlineWithoutANearbySignInForItsLaunchReasonsAndWhenNotSignedIn) {
    struct Case {
        const char* name;
        bool online;
        bool proximityDone;
        std::uint64_t reason;
        std::optional<std::string> signedIn;
        bool expected;
        const char* line;
    } cases[] = {
        {"offline", false, false, 0, std::nullopt, false, "Skipping Cirrant sign in because internet is not reachable"},
        {"nearby sign-in done", true, true, 0, std::nullopt, false,
         "Skipping Cirrant sign in because proximity sign in has already completed"},
        {"incompatible software", true, false, 4, std::nullopt, false,
         "Skipping Cirrant flow for minidrummet launch reason: 4"},
        {"store hand-off", true, false, 14, std::nullopt, false,
         "Skipping Cirrant flow for minidrummet launch reason: 14"},
        {"beyond the reasons", true, false, 25, std::nullopt, false,
         "Skipping Cirrant flow for minidrummet launch reason: 25"},
        {"new user", true, false, 13, std::nullopt, true, "Showing Cirrant flow for minidrummet launch reason: 13"},
        {"user session change", true, false, 12, std::nullopt, true,
         "Showing Cirrant flow for minidrummet launch reason: 12"},
        {"signed in", true, false, 0, std::string("ada@cloud.example"), false,
         "Skipping Cirrant sign in because user is already signed in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture log;
        SignInRun run;
        run.neighbours.networking->answers.set("internetIsReachable", c.online);
        run.neighbours.cirrant->answers.set("completedProximitySignIn", c.proximityDone);
        run.neighbours.userAgent->answers.set("getLoggedInCirrantUserInfo", c.signedIn);
        run.state->setMiniDrummetLaunchReason(static_cast<Reason>(c.reason));
        CirrantLoginFlowItem item(run.state);
        std::optional<bool> answer;
        item.needsToRun([&](bool runs) { answer = runs; });
        EXPECT_EQ(answer, std::optional<bool>(c.expected));
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST(CirrantLoginGate, WithoutAnAgentOrWithASilentOneTheUserCountsAsNotSignedIn) {
    {
        SignInRun run(false);
        run.neighbours.networking->answers.set("internetIsReachable", true);
        CirrantLoginFlowItem item(run.state);
        std::optional<bool> answer;
        item.needsToRun([&](bool runs) { answer = runs; });
        EXPECT_EQ(answer, std::optional<bool>(true));
    }
    platform::log::Capture log;
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    SignInRun run;
    run.neighbours.networking->answers.set("internetIsReachable", true);
    run.neighbours.userAgent->holdReplies(true);
    CirrantLoginFlowItem item(run.state);
    std::thread mover([&] {
        if (run.neighbours.userAgent->waitForHeldReplies(1)) clock->advance(HXCirrantUtilities::kFetchBound);
    });
    std::optional<bool> answer;
    item.needsToRun([&](bool runs) { answer = runs; });
    mover.join();
    EXPECT_EQ(answer, std::optional<bool>(true)) << "a silent agent is taken as nobody signed in";
    run.neighbours.userAgent->releaseReplies();
    platform::Clock::install(nullptr);
}

TEST(CirrantLoginGate, AfterAUserSessionChangeTheCredentialsMigrateAndLeavingWithoutAnAccountStartsThePrimingTasks) {
    SignInRun run(true, HXSecondaryType::ResumePostUserSessionChange);
    run.neighbours.networking->answers.set("internetIsReachable", true);
    run.state->setMiniDrummetLaunchReason(Reason::PostUserSessionChange);
    CirrantLoginFlowItem item(run.state);
    item.needsToRun([](bool) {});
    EXPECT_EQ(run.neighbours.cloudConfiguration->calls.countOperation("migrateSSOCredentialsWithCompletionHandler"), 1u);

    int replies = 0;
    item.flowItemCompleted(PelwickWindowControllerNavigationType::Next, [&](PelwickWindowControllerFlowCompletionAction action) {
        ++replies;
        EXPECT_EQ(action, PelwickWindowControllerFlowCompletionAction::Forward);
    });
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(run.neighbours.prelogin->calls.contains("kickoffPrimingTasks"));
    EXPECT_TRUE(run.neighbours.analytics->calls.contains("optedInToFeature 1 cirrant_first_login"));
}

TEST(CirrantLoginGate, PassingTheStepInTheFirstBootRunStartsThePrimingTasks) {
    FakeNeighbours neighbours = FakeNeighbours::all();
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 0);
    CirrantLoginFlowItem::flowItemSkipped(FlowItemSkipReason::drummetPrimaryType, *state);
    EXPECT_TRUE(neighbours.prelogin->calls.contains("kickoffPrimingTasks"));

    FakeNeighbours perUser = FakeNeighbours::all();
    auto perUserState = perUser.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501);
    CirrantLoginFlowItem::flowItemSkipped(FlowItemSkipReason::drummetSecondaryType, *perUserState);
    EXPECT_FALSE(perUser.prelogin->calls.contains("kickoffPrimingTasks"));
}

}  // namespace
