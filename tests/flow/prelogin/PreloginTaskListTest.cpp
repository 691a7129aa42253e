// The task list before the first login: what each kind of run sends, in which
// order, what it skips, and that it runs once.

#include "PreloginTestSupport.h"

#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

#include <algorithm>
#include <thread>

namespace {

using testing_support::logged;
using testing_support::loggedFault;
using Lines = std::vector<std::string>;


// callsOf drops recorded lines whose operation is not named here, so a new request of the task
// list to this fake escapes the order check until its name is added.
const std::set<std::string> kDaemonOps = {"setSendDiagnosticsToCorvane", "setPelwickDoneCookie",
                                          "removeNeedsPostMigrationWareportCookie", "setPasswordPolicy",
                                          "setDiagnosticsCookie"};
// Names that no RunCase expects, such as enableTempra, are here on purpose: a row that does not
// list them then asserts that they were not sent.
const std::set<std::string> kAgentOps = {"enableCirrantDriveWithUsername",
                                         "enableFDEWithDictionary", "doVeskWithCompletion", "enableTempra",
                                         "writeHXPerUserState"};

// The expected lists hold whole recorded lines, arguments included, because callsOf filters by the
// first word but returns the full line. With agent false, agentCalls is not compared at all.
struct RunCase {
    const char* name;
    HXPrimaryType primary;
    HXSecondaryType secondary;
    bool agent;
    bool templateMigration;
    Lines daemon;
    Lines agentCalls;
    Lines timers;
    bool launchCleared;
};

class PreloginTaskListTest : public PreloginFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PreloginTaskListTest, SendsWhatTheRunNeedsInOrder) {
    const RunCase& c = GetParam();
    // This has to come before makeState, which takes the factories from n.
    if (!c.agent) n.userAgent = nullptr;
    makeState(c.primary, c.secondary);
    // With true the first-boot run must not send setPelwickDoneCookie; the rows FirstBoot and
    // FirstBootWithTemplateMigration differ in just that request.
    n.softwareUpdate->setNeedsTemplateMigrationBeforeShove(c.templateMigration);
    // The lists below are compared for equality, so requests left over from making the state
    // object would break them.
    forgetCreation();

    runTaskList();

    EXPECT_EQ(callsOf(n.systemAdministration->calls.lines(), kDaemonOps), c.daemon);
    // Without an agent n.userAgent is null, so there is no recorder to read.
    if (c.agent) {
        EXPECT_EQ(callsOf(n.userAgent->calls.lines(), kAgentOps), c.agentCalls);
    }
    EXPECT_EQ(callsOf(n.analytics->calls.lines(), {"endTimerForKey"}), c.timers);
    EXPECT_EQ(n.launchPreferences->calls.count("clearMiniDrummetLaunchWithUserAgent"), c.launchCleared ? 1u : 0u);
    const bool resumed = c.secondary == HXSecondaryType::ResumePostUserSessionChange;
    EXPECT_EQ(n.expressSetup->calls.count("pushSettingsToCloudWithCompletion"), resumed ? 1u : 0u);
    EXPECT_TRUE(logged(capture, "Completed prelogin tasks, calling completion"));
    // Every run ends the same way, whatever it sent.
    EXPECT_EQ(n.softwareUpdate->calls.count("configureAutoUpdateValues"), 1u);
    // Nearby-device setup exists before any user and after a switch of session.
    const bool nearby = c.primary != HXPrimaryType::MiniDrummet || resumed;
    // A MiniDrummet run with FLO or None gives false and expects 0 calls; Pelwick,
    // MigrationDrummet and the resumed MiniDrummet run give true and expect 1.
    EXPECT_EQ(n.proximitySetup->calls.count("endAdvertisingProximitySetup"), nearby ? 1u : 0u);
}

// The leading space joins it to the key: "endTimerForKey pelwick" plus this text is one recorded
// line, with the arguments separated by spaces.
const std::string kRuntime = " corvane.arvenel.Kivora.app_total_runtime 0";

// The lambda at the end turns each name into a part of the test's name, so names must be unique
// and made of letters, digits or underscores. Across the rows, the MiniDrummet runs remove a
// cookie where the others set one, doVeskWithCompletion goes out only with FLO, and the
// MigrationDrummet run ends no timer.
INSTANTIATE_TEST_SUITE_P(
    Runs, PreloginTaskListTest,
    ::testing::Values(
        RunCase{"FirstBoot", HXPrimaryType::Pelwick, HXSecondaryType::None, true, false,
                {"setSendDiagnosticsToCorvane", "setPelwickDoneCookie", "setDiagnosticsCookie"},
                {"writeHXPerUserState"}, {"endTimerForKey pelwick" + kRuntime}, false},
        RunCase{"FirstBootWithTemplateMigration", HXPrimaryType::Pelwick, HXSecondaryType::None, true, true,
                {"setSendDiagnosticsToCorvane", "setDiagnosticsCookie"}, {"writeHXPerUserState"},
                {"endTimerForKey pelwick" + kRuntime}, false},
        RunCase{"FirstBootWithoutAgent", HXPrimaryType::Pelwick, HXSecondaryType::None, false, false,
                {"setSendDiagnosticsToCorvane", "setPelwickDoneCookie", "setDiagnosticsCookie"}, {},
                {"endTimerForKey pelwick" + kRuntime}, false},
        RunCase{"MigrationRun", HXPrimaryType::MigrationDrummet, HXSecondaryType::None, true, false,
                {"setSendDiagnosticsToCorvane", "setPelwickDoneCookie", "setDiagnosticsCookie"},
                {"writeHXPerUserState"}, {}, false},
        RunCase{"FirstLoginAfterUpgrade", HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, true, false,
                {"removeNeedsPostMigrationWareportCookie", "setDiagnosticsCookie"},
                {"doVeskWithCompletion", "writeHXPerUserState"}, {"endTimerForKey minidrummet" + kRuntime}, true},
        RunCase{"PerUserRunNeverWritesTheMarkerEvenWithoutMigration", HXPrimaryType::MiniDrummet,
                HXSecondaryType::None, true, false,
                {"removeNeedsPostMigrationWareportCookie", "setDiagnosticsCookie"},
                {"writeHXPerUserState"}, {"endTimerForKey minidrummet" + kRuntime}, true},
        RunCase{"ResumedAfterSessionChange", HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange,
                true, false,
                {"removeNeedsPostMigrationWareportCookie", "setDiagnosticsCookie"},
                {"writeHXPerUserState"},
                {"endTimerForKey minidrummet" + kRuntime}, true}),
    [](const auto& info) { return std::string(info.param.name); });

class PreloginTaskListOnceTest : public PreloginFixture {};

// The first run goes through to its completion, so the second call meets a list that has been run,
// not one still at work.
TEST_F(PreloginTaskListOnceTest, ASecondCallOnlyLogsAndCompletesOnTheCallersThread) {
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    runTaskList();
    // Here this clears what the first run sent, so the empty list checked at the end speaks for
    // the second call alone.
    forgetCreation();

    bool completed = false;
    // The main queue is not driven between this call and the check, so a completion that was
    // merely posted would leave the flag false. A plain bool is enough because it is set inside
    // the call.
    tasks()->runPreloginTasksWithCompletion([&] { completed = true; });
    EXPECT_TRUE(completed) << "a skipped list completes at once, inside the call";
    EXPECT_TRUE(logged(capture, "Skipping prelogin tasks since they've already been run"));
    EXPECT_TRUE(n.systemAdministration->calls.lines().empty());
}

// A skip needs both halves: the feature flag switched on and the matching secondary type. The last
// two rows of the table each leave one half out and expect the list to run.
struct SkipCase {
    const char* flag;
    HXSecondaryType secondary;
    bool flagOn;
    const char* line;  // nullptr: the list runs
};

class PreloginTaskListSkipTest : public PreloginFixture, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PreloginTaskListSkipTest, ManagementModesSkipTheListForGood) {
    const SkipCase& c = GetParam();
    // The key has the form the fixture's featureEnabled looks up, domain, slash, flag, for example
    // "Arvenel/mdm_migration".
    if (c.flagOn) flagsOn.insert(std::string("Arvenel/") + c.flag);
    makeState(HXPrimaryType::Pelwick, c.secondary);
    forgetCreation();

    bool completed = false;
    tasks()->runPreloginTasksWithCompletion([&] { completed = true; });
    // A skipped list has already completed when the call returns, so this branch checks without
    // driving the main queue.
    if (c.line) {
        EXPECT_TRUE(completed);
        EXPECT_TRUE(logged(capture, c.line));
        EXPECT_TRUE(n.systemAdministration->calls.lines().empty());
        // The list counts as run: a later call is skipped too.
        bool again = false;
        // The message expected now differs from c.line: the skip is explained by the list having
        // been run and no longer by the mode.
        tasks()->runPreloginTasksWithCompletion([&] { again = true; });
        EXPECT_TRUE(again);
        EXPECT_TRUE(logged(capture, "Skipping prelogin tasks since they've already been run"));
    } else {
        // A list that runs completes through the main queue, which this thread has to drive
        // itself.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return completed; }));
        EXPECT_TRUE(n.systemAdministration->calls.contains("setDiagnosticsCookie"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PreloginTaskListSkipTest,
    ::testing::Values(SkipCase{"force_mdm_enroll", HXSecondaryType::ForceMDMEnrollment, true,
                               "Skipping prelogin tasks due to ForceMDMEnrollment mode"},
                      SkipCase{"mdm_migration", HXSecondaryType::MDMMigration, true,
                               "Skipping prelogin tasks due to MDMMigration mode"},
                      SkipCase{"force_mdm_enroll", HXSecondaryType::ForceMDMEnrollment, false, nullptr},
                      SkipCase{"force_mdm_enroll", HXSecondaryType::None, true, nullptr}));

class PreloginTaskListDetailTest : public PreloginFixture {};

TEST_F(PreloginTaskListDetailTest, ChosenDiskEncryptionGoesToTheAgentAndForbidsEmptyPasswords) {
    // The choice is read from the cirrant fake, so its answers are in place before the state
    // object is made.
    n.cirrant->answers.set("enableFDE", true);
    n.cirrant->answers.set("FDEState", platform::Value::dictionary({{"user", "ada"}}));
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    runTaskList();

    EXPECT_TRUE(n.userAgent->calls.contains("enableFDEWithDictionary"));
    EXPECT_TRUE(n.systemAdministration->calls.contains("setPasswordPolicy 1"));
    EXPECT_TRUE(logged(capture, "DR setup started."));
    EXPECT_TRUE(logged(capture, "FDE enabled, Successfully set no empty password policy."));
    // An agent took the request, so no decline may be recorded; the two tests that follow expect
    // "DeclinedFDE" in this field.
    EXPECT_EQ(HXPerUserState::currentPerUserState().FDEEscrowType(), std::nullopt);
}

// The choice is the same as in the test before and only the agent is gone. The record then shows a
// decline, as if the user had refused, and the fault in the log is what tells the two apart.
TEST_F(PreloginTaskListDetailTest, ChosenDiskEncryptionWithoutAnAgentIsDeclinedAndReportedAsAFault) {
    n.userAgent = nullptr;
    n.cirrant->answers.set("enableFDE", true);
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    runTaskList();

    EXPECT_EQ(HXPerUserState::currentPerUserState().FDEEscrowType(), std::optional<std::string>("DeclinedFDE"));
    EXPECT_TRUE(logged(capture, "DR setup aborted, skipping..."));
    EXPECT_TRUE(loggedFault(capture, "Disk encryption was chosen but there is no user agent to enable it"));
    // The policy against empty passwords belongs to enabled encryption, so a declined run must not
    // set it.
    EXPECT_FALSE(n.systemAdministration->calls.contains("setPasswordPolicy 1"));
}

// The agent exists here, so the missing enableFDEWithDictionary call follows from the choice and
// not from having nobody to ask.
TEST_F(PreloginTaskListDetailTest, NotChosenIsDeclinedWithoutAFault) {
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    runTaskList();
    EXPECT_EQ(HXPerUserState::currentPerUserState().FDEEscrowType(), std::optional<std::string>("DeclinedFDE"));
    EXPECT_FALSE(loggedFault(capture, "Disk encryption was chosen but there is no user agent to enable it"));
    EXPECT_FALSE(n.userAgent->calls.contains("enableFDEWithDictionary"));
}

TEST_F(PreloginTaskListDetailTest, TheRecordIsWrittenWithTheRelaunchFieldsCleared) {
    struct Case {
        std::uint64_t reason;
        const char* cleanedBy;  // the manager whose relaunch preferences are cleaned
    };
    // Reason 14 leads to one cleanup call on the wareport fake, 15 to one on the bastil fake, and
    // 0 to none on either. The record is cleared and written in all three cases.
    for (const Case& c : {Case{14, "wareport"}, Case{15, "bastil"}, Case{0, "none"}}) {
        SCOPED_TRACE(c.reason);
        // Each turn repeats what the fixture's constructor did once. With the old fakes the counts
        // of earlier turns would add up, and with the old record its fields would carry over.
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        HXPerUserState::resetCurrentPerUserStateForTesting();
        makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        // Bound by reference, so the checks after the run read the same record that the list
        // cleared. It is taken after the reset above, which may replace the record.
        auto& record = HXPerUserState::currentPerUserState();
        record.setMiniDrummetLaunchReason(c.reason);
        // Both flags start as true so that the false found later can only come from the run; in
        // the case with reason 0 they alone show the clearing.
        record.setMiniDrummetLaunchedPostMigration(true);
        record.setMiniDrummetShouldLaunchToResumeSetup(true);
        forgetCreation();
        runTaskList();

        EXPECT_EQ(n.wareport->calls.count("cleanUpMiniDrummetPrefsWithCompletionHandler"),
                  std::string(c.cleanedBy) == "wareport" ? 1u : 0u);
        EXPECT_EQ(n.bastilMode->calls.count("cleanUpMiniDrummetPrefsWithCompletionHandler"),
                  std::string(c.cleanedBy) == "bastil" ? 1u : 0u);
        EXPECT_EQ(record.miniDrummetLaunchReason(), 0u);
        EXPECT_FALSE(record.miniDrummetLaunchedPostMigration());
        EXPECT_FALSE(record.miniDrummetShouldLaunchToResumeSetup());
        EXPECT_EQ(n.userAgent->calls.count("writeHXPerUserState"), 1u);
        // The state object was given a plain pointer to n.appDelegate, so it must go before the
        // next turn replaces n.
        state.reset();
    }
}

TEST_F(PreloginTaskListDetailTest, UsageLimitsAreEnabledOrTheDeclinedOfferIsReported) {
    struct Case {
        bool chosen;
        bool upsell;
        Lines events;
    };
    // Chosen gives one event with enabled = 1 and one call to the agent; not chosen but offered
    // gives enabled = 0 and no call; neither gives no event, since there was no offer to decline.
    for (const Case& c : {Case{true, false, {"event corvane.arvenel.Kivora.tempra {enabled = 1;}"}},
                          Case{false, true, {"event corvane.arvenel.Kivora.tempra {enabled = 0;}"}},
                          Case{false, false, {}}}) {
        SCOPED_TRACE(::testing::Message() << c.chosen << c.upsell);
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        n.cirrant->answers.set("TempraEnabled", c.chosen);
        n.userAgent->answers.set("enableTempra", true);
        // The rule must be in options before makeState, because the manager is built from options
        // while the state object is made. It reads the row by reference, which holds for this turn
        // only, so each turn sets it again.
        options.rules.HXTargetUserGetsTempraUpsell = [&](SetupStateManager&, const PreloginRules::Agent&) {
            return c.upsell;
        };
        makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        // The journal belongs to the fixture and not to n, so replacing the fakes does not empty
        // it; this call does, and keeps the events of one turn out of the next.
        forgetCreation();
        runTaskList();
        Lines events;
        // The journal also takes stamps and other analytics events, which this test does not
        // judge, so only lines that mention tempra are kept.
        for (const auto& e : journal.events())
            if (e.find("tempra") != std::string::npos) events.push_back(e);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(n.userAgent->calls.count("enableTempra"), c.chosen ? 1u : 0u);
        state.reset();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
}

TEST_F(PreloginTaskListDetailTest, TheCompletionWaitsForEveryAnswerAndComesOnTheMainThread) {
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    // Switched on after the state object is made, so requests sent during its creation are still
    // answered.
    n.systemAdministration->holdReplies(true);
    // Atomic because the list does its work on another thread than the one that reads these values
    // here.
    std::atomic<int> completions{0};
    std::atomic<bool> onMain{false};
    tasks()->runPreloginTasksWithCompletion([&] {
        onMain = platform::RunLoop::isMainThread();
        ++completions;
    });
    // The marker and the diagnostics marker are still unanswered (the diagnostics choice is not waited for).
    ASSERT_TRUE(n.systemAdministration->waitForHeldReplies(3));
    // Runs whatever is queued, so that a completion posted too early would be counted by the next
    // check.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions.load(), 0);
    // Only now can the list end. The log lines checked below belong to the answers for the two
    // cookies that were held back.
    n.systemAdministration->releaseReplies();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completions.load() > 0; }));
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(logged(capture, "Set pelwick done cookie"));
    EXPECT_TRUE(logged(capture, "Set diagnostics cookie"));
}

// Without a completion there is no signal for the end, so the test waits for the log line of the
// diagnostics cookie instead.
TEST_F(PreloginTaskListDetailTest, ANilCompletionRunsEveryTaskAndLogsNothingAtTheEnd) {
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    // The call comes from a thread other than the main one, and the join makes sure that it has
    // returned before anything is checked.
    std::thread worker([&] { tasks()->runPreloginTasksWithCompletion(nullptr); });
    worker.join();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(capture, "Set diagnostics cookie"); }));
    // Gives a queued completion step its chance to log before the line is declared absent.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(logged(capture, "Completed prelogin tasks, calling completion"));
}

TEST_F(PreloginTaskListDetailTest, AfterADeferredUpdateOnlyOneRelaunchSetIsWritten) {
    struct Case {
        bool bastilNeeded;
        bool wareportLaunches;
        Lines bastil;
        Lines wareport;
    };
    const std::string bastilWrite = "writeOutMiniDrummetPrefsForBastilWithCompletionHandler";
    const std::string wareportWrite = "writeOutMiniDrummetPrefsForWareportWithCompletionHandler";
    // When both are wanted, the bastil set wins and the wareport set is not written. Wareport
    // alone gets its own set, and with neither nothing is written, although the store is still
    // asked.
    for (const Case& c :
         {Case{true, true, {bastilWrite}, {}}, Case{false, true, {}, {wareportWrite}}, Case{false, false, {}, {}}}) {
        SCOPED_TRACE(::testing::Message() << c.bastilNeeded << c.wareportLaunches);
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        // A product being present is what makes this a run after a deferred update; all three rows
        // share it and vary only the two answers below.
        n.softwareUpdate->answers.set("deferredMandatoryUpdateProduct",
                                      std::optional<platform::Value>(platform::Value("update")));
        n.bastilMode->answers.set("bastilPaneNeedsToShowWithCompletionHandler", c.bastilNeeded);
        n.wareport->answers.set("shouldLaunchWareportWithCompletionHandler", c.wareportLaunches);
        makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        forgetCreation();
        runTaskList();
        // The preparation runs on its own; it has ended once the store was asked or the hardened mode written.
        const std::string last = c.bastilNeeded ? bastilWrite : "shouldLaunchWareportWithCompletionHandler";
        auto& recorder = c.bastilNeeded ? n.bastilMode->calls : n.wareport->calls;
        // The completion of the list does not cover this preparation, so the recorder itself has
        // to be waited on before the lists are compared.
        ASSERT_TRUE(recorder.waitFor(last));
        EXPECT_EQ(callsOf(n.bastilMode->calls.lines(), {bastilWrite}), c.bastil);
        if (c.bastilNeeded) {
            // The decision is made in order: once the bastil set is needed, the store is not even
            // asked.
            EXPECT_FALSE(n.wareport->calls.contains("shouldLaunchWareportWithCompletionHandler"));
        }
        // The write comes after the store's answer, so seeing the question recorded is not enough
        // and the write needs a wait of its own. In the last row there is no write to wait for.
        if (c.wareportLaunches && !c.bastilNeeded) {
            ASSERT_TRUE(n.wareport->calls.waitFor(wareportWrite));
        }
        EXPECT_EQ(callsOf(n.wareport->calls.lines(), {wareportWrite}), c.wareport);
        state.reset();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
}

}  // namespace

namespace {

// Has its own fixture name but needs nothing more than the shared fixture: the bound is read from
// the same options the manager was made with.
class PreloginTaskListBoundTest : public PreloginFixture {};

TEST_F(PreloginTaskListBoundTest, ARequestThatNeverAnswersEndsTheListAfterItsBoundWithAFault) {
    // Time moves only through advance(), so the test reaches the bound without really waiting. The
    // clock goes in before the state object is made and the list starts.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    n.systemAdministration->holdReplies(true);
    std::atomic<int> completions{0};
    tasks()->runPreloginTasksWithCompletion([&] { ++completions; });
    // The bound runs from before the first request of the list (the diagnostics choice comes earlier).
    ASSERT_TRUE(n.systemAdministration->waitForHeldReplies(3));
    // Every request has been sent once the update preferences are configured.
    ASSERT_TRUE(n.softwareUpdate->calls.waitFor("configureAutoUpdateValues"));
    // Clears the queue before time moves, so what is seen afterwards is the effect of the clock.
    platform::RunLoop::main().runUntilIdle();

    // Stops one second short of the bound, where the list must still be waiting; the second step
    // of one second brings the total to exactly groupBound.
    clock->advance(options.platform.groupBound - std::chrono::seconds(1));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions.load(), 0) << "gave up before the bound";
    clock->advance(std::chrono::seconds(1));
    // Reaching the bound does not run the completion at once: it still has to come through the
    // main queue.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completions.load() > 0; }));
    EXPECT_TRUE(loggedFault(capture, "Prelogin tasks did not all answer in time, going on"));

    // The answers that come late change nothing: the completion stays at one.
    n.systemAdministration->releaseReplies();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions.load(), 1);
    // The installed clock is shared by the whole process, so it is taken out before the fixture's
    // destructor and later tests run.
    platform::Clock::install(nullptr);
}

}  // namespace
