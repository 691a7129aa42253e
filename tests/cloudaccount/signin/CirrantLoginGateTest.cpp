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
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Reason = HXMiniDrummetLaunchReason;
using testing_support::FakeNeighbours;

struct SignInRun {
    FakeNeighbours neighbours = FakeNeighbours::all();
    std::shared_ptr<HXCirrantUtilities> utilities = std::make_shared<HXCirrantUtilities>(
        std::make_shared<platform::cloudaccounts::InMemoryAuthenticationAccounts>());
    std::shared_ptr<SetupStateManager> state;

    explicit SignInRun(bool withAgent = true, HXSecondaryType secondary = HXSecondaryType::None,
                       std::shared_ptr<fakes::FakeCloudConfigurationManager> configuration = nullptr) {
        if (!withAgent) neighbours.userAgent = nullptr;
        if (configuration) neighbours.cloudConfiguration = std::move(configuration);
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
    std::weak_ptr<HXCirrantUtilities> utilities;
    {
        SignInRun run;
        utilities = run.utilities;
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
    }
    // The gate gave up before the fetch queue did: the queue's late work
    // still holds the utilities, and must finish before the clock goes.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return utilities.expired(); }));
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

// A migration that completes only when the test says so.
class HeldMigration : public fakes::FakeCloudConfigurationManager {
public:
    void migrateSSOCredentialsWithCompletionHandler(std::function<void(bool)> completion) override {
        record("migrateSSOCredentialsWithCompletionHandler");
        std::lock_guard lock(mutex_);
        held_ = std::move(completion);
    }
    void complete() {
        std::function<void(bool)> completion;
        {
            std::lock_guard lock(mutex_);
            completion = std::move(held_);
        }
        if (completion) completion(true);
    }

private:
    std::mutex mutex_;
    std::function<void(bool)> held_;
};

// The item's answer, which may come from another thread.
class Answer {
public:
    HXFlowItem::NeedsToRunReply reply() {
        return [this](bool runs) {
            std::lock_guard lock(mutex_);
            answer_ = runs;
            ++count_;
            changed_.notify_all();
        };
    }
    // Bounded: the answer is handed to a worker thread.
    std::optional<bool> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return answer_.has_value(); });
        return answer_;
    }
    std::optional<bool> now() {
        std::lock_guard lock(mutex_);
        return answer_;
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bool> answer_;
    int count_ = 0;
};

TEST(CirrantLoginGate, AfterAUserSessionChangeTheAnswerFollowsTheMigrationOrItsBoundWithoutAWaitingThread) {
    struct Case {
        const char* name;
        bool completes;                     // the migration completes before its bound
        std::optional<std::string> signedIn;
        bool expected;
        bool timedOut;
    } cases[] = {
        {"migrated, not signed in", true, std::nullopt, true, false},
        {"migrated, signed in", true, std::string("ada@cloud.example"), false, false},
        {"silent migration, not signed in", false, std::nullopt, true, true},
        {"silent migration, signed in", false, std::string("ada@cloud.example"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture log;
        auto clock = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock);
        auto migration = std::make_shared<HeldMigration>();
        {
            SignInRun run(true, HXSecondaryType::ResumePostUserSessionChange, migration);
            run.neighbours.networking->answers.set("internetIsReachable", true);
            run.neighbours.userAgent->answers.set("getLoggedInCirrantUserInfo", c.signedIn);
            run.state->setMiniDrummetLaunchReason(Reason::PostUserSessionChange);
            auto item = std::make_shared<CirrantLoginFlowItem>(run.state);
            Answer answer;
            item->needsToRun(answer.reply());
            EXPECT_FALSE(answer.now()) << "the question returned before the migration answered";
            EXPECT_EQ(migration->calls.countOperation("migrateSSOCredentialsWithCompletionHandler"), 1u);

            clock->advance(CirrantLoginFlowItem::kMigrationBound - std::chrono::seconds(1));
            if (c.completes) migration->complete();
            else clock->advance(std::chrono::seconds(1));
            EXPECT_EQ(answer.wait(), std::optional<bool>(c.expected));
            EXPECT_EQ(log.contains("Timed out waiting for the single sign-on credentials migration"), c.timedOut);

            // The one that came second changes nothing.
            if (c.completes) clock->advance(std::chrono::seconds(1));
            else migration->complete();
            item.reset();
            EXPECT_EQ(answer.count(), 1);
        }
        platform::Clock::install(nullptr);
    }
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
