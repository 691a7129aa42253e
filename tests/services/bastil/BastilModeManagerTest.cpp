// The hardened-mode manager against a fake agent: the decision chain with its
// debug switches, turning the mode on and declining it, the relaunch
// preferences of launch reason 15, the prefetch, and an agent that never answers.

#include "services/bastil/BastilModeManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeLaunchPreferencesHandler.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Each test builds a manager over a fake agent that records queries and gives scripted answers,
// then checks three things: the answer, the recorded queries and the logged reason. The root holds
// the files a test writes, and the capture collects the log. The seen flag and the clock live
// outside the fixture, so they are put back between tests.
class BastilModeManagerTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the temporary root and the log capture already
    // exist when the shared log manager and the per-user state are reset.
    BastilModeManagerTest() {
        HXLogManager::resetSharedManagerForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    // Passing null takes out the manual clock that the silent-agent test installs. Left in place,
    // it would reach the tests after it, where nobody advances it. The members are still alive
    // while this body runs.
    ~BastilModeManagerTest() override {
        platform::Clock::install(nullptr);
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    // Writes the internal-build marker and then the debug file, which is given to root with mode
    // 0644. Changing the owner to root needs privileges, so the expectation fails for an ordinary
    // user. A second call in one test replaces the earlier values.
    void setDebugValues(const platform::Value& values) {
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
        auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(values));
        EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    // Each call makes a new manager, but all share one agent and one handler, so the recorded
    // queries run on across managers. The debug flag goes straight to the constructor here, past
    // the launch arguments that make() looks at.
    std::shared_ptr<BastilModeManager> manager(bool debugBastil = false,
                                               platform::Duration bound = std::chrono::seconds(120)) {
        return std::make_shared<BastilModeManager>(agent, handler, debugBastil, bound);
    }
    // Turns the handler's answer into a return value. The future may be taken after the call
    // because the promise keeps a value that was set before it, whether the handler ran at once or
    // on another thread.
    static bool decide(BastilModeManager& m) {
        std::promise<bool> answer;
        m.bastilPaneNeedsToShowWithCompletionHandler([&](bool show) { answer.set_value(show); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
    // The same wait for operations that end without a result. The caller's lambda receives the
    // completion and passes it to the manager method under test.
    static void finish(const std::function<void(std::function<void()>)>& start) {
        std::promise<void> done;
        start([&] { done.set_value(); });
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    // The agent's queries in order, without their arguments.
    Lines queries() const { return agent->calls.lines(); }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeLaunchPreferencesHandler> handler =
        std::make_shared<fakes::FakeLaunchPreferencesHandler>();
};

TEST_F(BastilModeManagerTest, TheDecisionAsksTheAgentInOrderAndStopsAtTheFirstStepThatApplies) {
    struct Case {
        const char* name;
        bool seen, admin, onHere, onInCloud;
        bool show;
        Lines asked;
        const char* line;
    };
    // Each row up to the fourth gets one step further than the row before, and the last two differ
    // in the cloud's answer. The first three rows have the mode on in the cloud, so a chain that
    // failed to stop early would show the pane and miss the expected false.
    const std::vector<Case> cases = {
        {"seen", true, true, false, true, false, {}, "Skipping bastil pane, user has already seen it"},
        {"not admin", false, false, false, true, false, {"userIsAdmin"}, "User is not admin, skipping bastil mode"},
        {"already on here", false, true, true, true, false,
         {"userIsAdmin", "getCurrentBastilModeStatusWithCompletion"}, "Skipping bastil pane, bastil mode already enabled"},
        {"on in the cloud", false, true, false, true, true,
         {"userIsAdmin", "getCurrentBastilModeStatusWithCompletion", "getBastilModeStatusFromCirrantWithCompletion"},
         "Showing bastil pane as it is enabled in Cirrant"},
        {"off in the cloud", false, true, false, false, false,
         {"userIsAdmin", "getCurrentBastilModeStatusWithCompletion", "getBastilModeStatusFromCirrantWithCompletion"},
         "Skipping bastil pane, not needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HXPerUserState::currentPerUserState().setDidSeeBastilMode(c.seen);
        agent->answers.set("userIsAdmin", c.admin);
        agent->answers.set("getCurrentBastilModeStatusWithCompletion", c.onHere);
        agent->answers.set("getBastilModeStatusFromCirrantWithCompletion", c.onInCloud);
        // Queries and log lines from the previous row are dropped, since a leftover line could
        // satisfy this row's check.
        agent->calls.clear();
        capture.clear();
        EXPECT_EQ(decide(*manager()), c.show);
        EXPECT_EQ(queries(), c.asked);
        EXPECT_TRUE(capture.contains(c.line)) << ::testing::PrintToString(capture.texts());
    }
}

TEST_F(BastilModeManagerTest, DebugSwitchesShowThePaneAndOnlyTheTestArgumentSkipsEnabling) {
    // Stays set for the whole test. Without a switch the decision would be no before the agent is
    // asked, so a shown pane can only come from the switch.
    HXPerUserState::currentPerUserState().setDidSeeBastilMode(true);
    // The launch argument on an internal build: shown even when seen, and enabling never reaches the agent.
    auto debug = manager(true);
    EXPECT_TRUE(decide(*debug));
    EXPECT_TRUE(capture.contains("Showing bastil pane because debug flag is set"));
    finish([&](auto done) { debug->enableBastilModeWithCompletionHandler(done); });
    EXPECT_TRUE(capture.contains("Skipping bastil enablement because debug flag is set"));
    finish([&](auto done) { debug->acknowledgeBastilModeWithoutEnablingWithCompletionHandler(done); });
    // One query for three operations: the decision asked nothing and enabling was skipped, while
    // declining reaches the agent even with the debug flag set.
    EXPECT_EQ(queries(), (Lines{"acknowledgeBastilModeWithoutActivationWithCompletion"}));

    // "ForceBastilMode" shows the pane but does not stop enabling; a value of another type is ignored.
    agent->calls.clear();
    setDebugValues(platform::Value::dictionary({{"ForceBastilMode", true}}));
    EXPECT_TRUE(decide(*manager()));
    EXPECT_TRUE(capture.contains("Forcing bastil pane to show due to cookie file"));
    finish([&](auto done) { manager()->enableBastilModeWithCompletionHandler(done); });
    EXPECT_EQ(queries(), (Lines{"activateBastilModeWithCompletion"}));
    EXPECT_TRUE(capture.contains("Enabling bastil mode..."));

    agent->calls.clear();
    // The text "YES" does not count as true, so the seen flag decides and the pane stays away. The
    // number 1 does count for the skip key, which stops enabling although the manager's own debug
    // flag is false.
    setDebugValues(platform::Value::dictionary({{"ForceBastilMode", "YES"}, {"SkipBastilModeEnablement", 1}}));
    EXPECT_FALSE(decide(*manager()));
    finish([&](auto done) { manager()->enableBastilModeWithCompletionHandler(done); });
    EXPECT_TRUE(capture.contains("Skipping bastil enablement due to cookie file"));
    EXPECT_EQ(queries(), Lines{});
}

// Changes one condition at a time: the argument without the marker gives false, argument and
// marker give true, and the marker without the argument gives false again.
TEST_F(BastilModeManagerTest, TheTestArgumentCountsOnlyOnAnInternalBuild) {
    platform::Preferences::setLaunchArguments({"Arvenel", "-HXTestBastilMode"});
    EXPECT_FALSE(BastilModeManager::make(agent, handler)->debugBastil());
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
    EXPECT_TRUE(BastilModeManager::make(agent, handler)->debugBastil());
    platform::Preferences::setLaunchArguments({});
    EXPECT_FALSE(BastilModeManager::make(agent, handler)->debugBastil());
    // Without an agent make() returns null, so callers have to check the result.
    EXPECT_EQ(BastilModeManager::make(nullptr, handler), nullptr);
}

TEST_F(BastilModeManagerTest, RelaunchPreferencesAreWrittenForReasonFifteenAndCleared) {
    auto m = manager();
    finish([&](auto done) { m->writeOutMiniDrummetPrefsForBastilWithCompletionHandler(done); });
    finish([&](auto done) { m->cleanUpMiniDrummetPrefsWithCompletionHandler(done); });
    // The test never names a reason; the manager supplies the 15 itself when it writes the
    // preferences.
    EXPECT_EQ(handler->calls.lines(),
              (Lines{"setMiniDrummetLaunchWithUserAgent 15", "clearMiniDrummetLaunchWithUserAgent"}));
}

TEST_F(BastilModeManagerTest, APrefetchErrorIsOnlyLogged) {
    agent->answers.set("prefetchBastilModeCirrant",
                       std::optional<platform::Error>(platform::Error("corvane.test", 7, "offline")));
    // The prefetch takes no completion handler, so its end can be seen only in the log, which is
    // polled below. The test does not keep the manager after this statement.
    manager()->prefetchBastilPaneCloudInformation();
    auto prefetchLogged = [&] {
        for (const auto& text : capture.texts()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. The rest of the line depends on how the error is printed.
            if (text.rfind("Error attempting prefetch: ", 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(testing_support::pumpUntil(prefetchLogged));
    EXPECT_EQ(queries(), (Lines{"prefetchBastilModeCirrantWithCompletion"}));
}

TEST_F(BastilModeManagerTest, AnAgentThatNeverAnswersCountsAsNoAtTheBound) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    agent->holdReplies(true);
    auto m = manager(false, std::chrono::seconds(120));
    std::promise<bool> answer;
    m->bastilPaneNeedsToShowWithCompletionHandler([&](bool show) { answer.set_value(show); });
    // The query must have reached the agent before the clock moves. Advancing earlier could come
    // before the wait has begun, and the bound would then never pass.
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    clock->advance(std::chrono::seconds(120));
    auto future = answer.get_future();
    // This limit of ten seconds is real time and does not follow the manual clock.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(capture.contains("userIsAdmin did not answer in time"));
    // The missing answer is treated as "not admin", so the chain ends at its first query with the
    // usual log line for that step.
    EXPECT_TRUE(capture.contains("User is not admin, skipping bastil mode"));
    // The late reply arrives after the decision was given. It must not run the handler again,
    // because setting the promise twice throws.
    agent->releaseReplies();
}

}  // namespace
