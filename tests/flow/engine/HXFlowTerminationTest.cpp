/*
 * Follows the exit of a flow run through its four steps, from prepareToExit over the prelogin and
 * pretermination tasks to readyToExit. The neighbours that take part write to the world's journal,
 * and the tests compare that journal with the one fixed order. To look at the exit half way, a
 * test makes a neighbour hold back its reply, pumps the main run loop until the step has been
 * reached, and then lets the reply go. The same means show that the exit runs once, serves all
 * callers and does not wait for ever.
 */
#include "FlowTestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Clock.h"
#include "flow/engine/HXFlowTerminationSequence.h"
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>

namespace {

using namespace flowtest;
using K = HXFlowItemKind;
using P = HXPrimaryType;
using S = HXSecondaryType;

const std::vector<std::string> kExitOrder{"prepareToExit", "prelogin tasks", "pretermination tasks", "readyToExit"};

class FlowTerminationTest : public FlowTest {
protected:
    FlowRun run;
};

TEST_F(FlowTerminationTest, TheExitRunsInItsFixedOrder) {
    run.start(P::MigrationDrummet, S::None);
    run.terminate();
    EXPECT_EQ(run.world.journal().events(), kExitOrder);
    // Taken once, because the two iterators below can only be compared if they point into the same
    // vector.
    const auto texts = capture.texts();
    const auto preparing = std::find(texts.begin(), texts.end(), "Drummet is preparing to exit");
    const auto ready = std::find(texts.begin(), texts.end(), "Drummet is ready to exit");
    EXPECT_NE(preparing, texts.end());
    // Needed beside the order check: if this line were missing, `ready` would be the end iterator
    // and the comparison below would still hold.
    EXPECT_NE(ready, texts.end());
    EXPECT_LT(preparing, ready);
}

TEST_F(FlowTerminationTest, EachStepWaitsForTheOneBefore) {
    run.appDelegate.holdReplies(true);
    run.start(P::MigrationDrummet, S::None);
    // Shared with the handler, so the flag stays alive for as long as the handler does, even if
    // the test has returned early.
    auto done = std::make_shared<std::atomic<bool>>(false);
    run.controller->performDrummetTerminationTasksWithCompletionHandler([done] { *done = true; });
    ASSERT_TRUE(pumpUntil([&] { return run.world.journal().contains("pretermination tasks"); }));
    // Lets the main loop finish all it has ready. Only then does the absence of readyToExit show
    // that the exit is waiting, and not merely that it had no chance to go on.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(run.world.journal().contains("readyToExit"));
    EXPECT_FALSE(*done);
    run.appDelegate.releaseOneReply();
    ASSERT_TRUE(pumpUntil([&] { return done->load(); }));
    EXPECT_EQ(run.world.journal().events(), kExitOrder);
}

TEST_F(FlowTerminationTest, MissingNeighboursAreSkippedAtOnce) {
    run.withAppDelegate = false;
    run.withPrelogin = false;
    run.start(P::MigrationDrummet, S::None);
    // With the delegate gone as well, none of the four steps has anyone to call. The journal stays
    // empty, yet the exit must still reach its end.
    run.controller->setDrummetFinishedDelegate({});
    run.terminate();
    EXPECT_TRUE(run.world.journal().events().empty());
    EXPECT_TRUE(logged("Drummet is ready to exit"));
}

TEST_F(FlowTerminationTest, AReleasedDelegateStillLetsTheTasksRun) {
    run.start(P::MigrationDrummet, S::None);
    run.finished.reset();  // the window controller is gone
    run.terminate();
    // The delegate's two calls, the first and the last of kExitOrder, drop out; the tasks between
    // them do not depend on it.
    EXPECT_EQ(run.world.journal().events(), (std::vector<std::string>{"prelogin tasks", "pretermination tasks"}));
}

TEST_F(FlowTerminationTest, TheExitNeverRunsTwice) {
    // MigrationDrummet without a secondary type supports Migration and IncompatibleSoftware.
    // Switching all kinds off and only Migration back on makes it the first and the last pane, so
    // a single step forward reaches the exit.
    run.world.setAllNeedToRun(false);
    run.world.behaviour(K::Migration).needsToRun = true;
    run.start(P::MigrationDrummet, S::None);
    run.prepare();
    ASSERT_EQ(run.current(), K::Migration);
    EXPECT_EQ(run.forward(), nullptr);  // the last pane: the exit runs
    EXPECT_EQ(run.forward(), nullptr);  // asked again: answered, not run again
    run.terminate();
    EXPECT_EQ(run.world.journal().events(), kExitOrder);
    EXPECT_EQ(loggedCount("Drummet is preparing to exit"), 1u);
}

TEST_F(FlowTerminationTest, ConcurrentRequestsAllWaitForTheOneRun) {
    run.appDelegate.holdReplies(true);
    run.start(P::MigrationDrummet, S::None);
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        run.controller->performDrummetTerminationTasksWithCompletionHandler([&done] { ++done; });
    }
    ASSERT_TRUE(pumpUntil([&] { return run.world.journal().contains("pretermination tasks"); }));
    // Three requests, two such lines: the first starts the exit, and the other two join it. No
    // handler may be called before the held reply is released, and then all three must be.
    ASSERT_TRUE(pumpUntil([&] { return loggedCount("Drummet exit already under way, waiting for it to finish") == 2; }));
    EXPECT_EQ(done.load(), 0);
    run.appDelegate.releaseOneReply();
    ASSERT_TRUE(pumpUntil([&] { return done.load() == 3; }));
    EXPECT_EQ(run.world.journal().events(), kExitOrder);
}

// A step that never completes holds the exit only for its bound (on the
// process clock): then it is logged once and the exit goes on; a completion
// that comes later changes nothing.
TEST_F(FlowTerminationTest, AStepThatNeverCompletesEndsAtItsBound) {
    struct Case {
        const char* step;
        std::chrono::minutes bound;
        const char* line;
        // The journal entry that must not appear while the step is still within its bound.
        const char* next;
    };
    const Case cases[] = {
        {"prelogin tasks", HXFlowTerminationSequence::kPreloginTasksBound,
         "Prelogin tasks did not finish in time, going on", "pretermination tasks"},
        {"pretermination tasks", HXFlowTerminationSequence::kPreterminationTasksBound,
         "Pretermination tasks did not finish in time, going on", "readyToExit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const bool prelogin = std::string(c.step) == "prelogin tasks";
        // Each case needs a run of its own, since a run's exit happens only once.
        FlowRun silent;
        // The step's completion never comes until the test lets it go.
        if (prelogin) silent.prelogin->holdReplies(true);
        else silent.appDelegate.holdReplies(true);
        auto clock = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock);
        silent.start(P::MigrationDrummet, S::None);
        auto done = std::make_shared<std::atomic<int>>(0);
        silent.controller->performDrummetTerminationTasksWithCompletionHandler([done] { ++*done; });
        ASSERT_TRUE(pumpUntil([&] { return silent.world.journal().contains(c.step); }));

        // Stops one millisecond short of the bound, where nothing may have happened yet; the
        // single millisecond added below then has to end the wait. Together they pin the bound
        // exactly.
        clock->advance(c.bound - std::chrono::milliseconds(1));
        platform::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(silent.world.journal().contains(c.next));
        EXPECT_EQ(loggedCount(c.line), 0u);
        clock->advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(pumpUntil([&] { return done->load() == 1; }));
        EXPECT_EQ(silent.world.journal().events(), kExitOrder);
        EXPECT_EQ(loggedCount(c.line), 1u);

        // The late completion runs nothing again.
        if (prelogin) silent.prelogin->releaseReplies();
        else silent.appDelegate.releaseReplies();
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(silent.world.journal().events(), kExitOrder);
        EXPECT_EQ(done->load(), 1);
        // The log capture belongs to the test and is not cleared between cases, so the second pass
        // also sees the line of the first. The lines about a late step differ per case and are
        // therefore expected once each.
        EXPECT_EQ(loggedCount("Drummet is ready to exit"), prelogin ? 1u : 2u);
        // The clock is installed for the whole process, so the manual one has to be taken out
        // again before other code runs on it.
        platform::Clock::install(nullptr);
    }
}

}  // namespace
