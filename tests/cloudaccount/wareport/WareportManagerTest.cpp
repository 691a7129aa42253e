// The store hand-off manager's decision, its relaunch preferences and its
// launch, over fake neighbours under a fresh root.

#include "cloudaccount/wareport/WareportManager.h"

#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "platform/log/Log.h"
#include "platform/dispatch/RunLoop.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeLaunchPreferencesHandler.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Drives a real manager over a fake agent, fake skip keys and a fake relaunch handler, with a real
// per-user record and marker files under a temporary root. Tests set the fakes' answers, call
// make() and read the result from the completion handler, the fakes' recorded calls, the captured
// log or the quit counter. Marker lookups are cached for the process, so the caches have to be
// dropped whenever the root or the marker changes.
class WareportManagerTest : public ::testing::Test {
protected:
    // The members are already built here, so the new root is in place when the caches are emptied.
    // The destructor empties them again before the root goes away.
    WareportManagerTest() { HXResetMarkerCachesForTesting(); }
    ~WareportManagerTest() override { HXResetMarkerCachesForTesting(); }

    // The quit callback captures the fixture, so a manager must not outlive the test that made it.
    // Quitting only raises the counter, which keeps the test process alive.
    WareportManager make() {
        return WareportManager(agent, skipKeys, record, relaunch, [this] { ++quits; });
    }
    std::size_t faults() const {
        std::size_t count = 0;
        for (const auto& text : capture.texts())
            if (text.find("Failed to launch wareport with error: ") != std::string::npos) ++count;
        return count;
    }
    // Gives an empty result if the manager did not answer before returning, so a missing answer
    // cannot pass for a refusal.
    std::optional<bool> decision(WareportManager& manager) {
        std::optional<bool> answer;
        manager.shouldLaunchWareportWithCompletionHandler([&](bool launch) { answer = launch; });
        return answer;
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    HXPerUserState record;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    std::shared_ptr<fakes::FakeLaunchPreferencesHandler> relaunch =
        std::make_shared<fakes::FakeLaunchPreferencesHandler>();
    std::atomic<int> quits{0};
};

// The first four flags set the scene: skip key, earlier visit, marker file and the agent's answer.
// expected is the decision, and agentAsked tells whether the agent should have been consulted to
// reach it.
struct DecisionCase {
    const char* name;
    bool skipKey;
    bool seen;
    bool marker;
    bool agentSays;
    bool expected;
    bool agentAsked;
};

// First answer wins: the skip key, then an earlier visit without the
// post-migration marker; only then is the agent asked.
TEST_F(WareportManagerTest, TheDecisionAsksTheAgentOnlyAfterTheSkipKeyAndTheRecord) {
    // The agent says yes in both skip key rows and in the row seen without a marker, yet the
    // decision is no, which shows that its answer is not used there. With the marker present an
    // earlier visit no longer settles the matter, and the agent's answer becomes the decision.
    const DecisionCase cases[] = {
        {"skip key, even with the marker", true, true, true, true, false, false},
        {"skip key, never seen", true, false, false, true, false, false},
        {"seen, no marker", false, true, false, true, false, false},
        {"seen, marker present", false, true, true, true, true, true},
        {"seen, marker present, agent says no", false, true, true, false, false, true},
        {"not seen", false, false, false, true, true, true},
        {"not seen, agent says no", false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows differ in whether the marker exists, so a lookup remembered from the row before
        // would decide this one. The third row has no marker and the fourth has one.
        HXResetMarkerCachesForTesting();
        // Removing a file that does not exist is no error, so rows that follow one without a
        // marker need no special case.
        std::filesystem::remove(root / kHXNeedsPostMigrationWareportCookiePath);
        // The file is written empty, so its presence alone has to count.
        if (c.marker) root.write(kHXNeedsPostMigrationWareportCookiePath, "");
        skipKeys->skipped.clear();
        if (c.skipKey) skipKeys->skipped.insert(PelwickSkipKey::Wareport);
        record.setDidSeeWareport(c.seen);
        agent->answers.set("determineWareportLaunchRequirements", c.agentSays);
        // Cleared before the manager runs, so that a call recorded for an earlier row cannot
        // satisfy agentAsked.
        agent->calls.clear();
        auto manager = make();
        EXPECT_EQ(decision(manager), std::optional<bool>(c.expected));
        EXPECT_EQ(agent->calls.contains("determineWareportLaunchRequirements"), c.agentAsked);
        // Nothing is cached: the next call decides again.
        agent->answers.set("determineWareportLaunchRequirements", !c.agentSays);
        // The agent's answer has just been flipped, and the same manager must follow it: the row
        // "not seen" gives true first and then false. Rows that never reach the agent would not
        // show a difference, so they are left out.
        if (c.agentAsked) {
            EXPECT_EQ(decision(manager), std::optional<bool>(!c.agentSays));
        }
    }
}

TEST_F(WareportManagerTest, TheRelaunchIsWrittenWithReasonFourteenAndCleared) {
    auto manager = make();
    bool written = false, cleared = false;
    manager.writeOutMiniDrummetPrefsForWareportWithCompletionHandler([&] { written = true; });
    manager.cleanUpMiniDrummetPrefsWithCompletionHandler([&] { cleared = true; });
    EXPECT_TRUE(written);
    EXPECT_TRUE(cleared);
    // The whole list is compared, so an extra call or a clear that comes before the write fails as
    // well.
    EXPECT_EQ(relaunch->calls.lines(),
              (std::vector<std::string>{"setMiniDrummetLaunchWithUserAgent 14", "clearMiniDrummetLaunchWithUserAgent"}));
}

TEST_F(WareportManagerTest, TheMessageAndTheLaunchFlagPassThrough) {
    auto manager = make();
    agent->answers.set("wareportMessage", std::optional<std::string>("Your apps are waiting."));
    std::optional<std::string> message;
    // The message comes from the agent's answer set above and must reach the handler unchanged.
    manager.getWareportMessageWithCompletionHandler([&](std::optional<std::string> m) { message = m; });
    EXPECT_EQ(message, std::optional<std::string>("Your apps are waiting."));
    EXPECT_FALSE(manager.wareportWillLaunch());
    manager.setWareportWillLaunch();
    EXPECT_TRUE(manager.wareportWillLaunch());
}

// A launch that fails leaves one fault line and the application running;
// one that succeeds quits on the main thread.
TEST_F(WareportManagerTest, ALaunchQuitsOnlyWithoutAnError) {
    auto manager = make();
    agent->answers.set("launchWareport", std::optional<platform::Error>(platform::Error("corvane.test", 9)));
    manager.launchWareportAndQuit();
    // Runs what is queued on the main thread before the counter is read. Without it a quit wrongly
    // queued after the failure would go unnoticed.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(quits.load(), 0);
    EXPECT_EQ(faults(), 1u);

    // An empty error is the agent's way of reporting success.
    agent->answers.set("launchWareport", std::optional<platform::Error>());
    manager.launchWareportAndQuit();
    // The quit arrives through the main run loop, so the loop has to be pumped until the counter
    // moves.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return quits.load() == 1; }));
    // The capture was not cleared, so the 1 is still the line from the failed launch, and the
    // successful one added none.
    EXPECT_EQ(faults(), 1u);
}

}  // namespace
