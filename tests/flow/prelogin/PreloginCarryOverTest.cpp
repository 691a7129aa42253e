// The priming tasks, the tasks before the user switch and the opportunistic
// tasks: what reaches the new user, and what each kind of run does.

#include "PreloginTestSupport.h"

#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

#include <future>
#include <thread>

namespace {

using testing_support::logged;
using testing_support::loggedCount;
using testing_support::pumpUntil;
using Lines = std::vector<std::string>;


// ---- priming

class PrimingTest : public PreloginFixture {};

// The rule stands in for the whole set: it is one of those the priming run asks, so a submitted
// task would have set the flag.
TEST_F(PrimingTest, WithoutAnAgentNothingIsSubmitted) {
    n.userAgent = nullptr;
    bool asked = false;
    options.rules.HXTargetUserGetsFDEUpsell = [&](SetupStateManager&, const PreloginRules::Agent&) {
        // The assignment is also the answer: the rule notes that it was asked and returns true.
        return asked = true;
    };
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    tasks()->kickoffPrimingTasks();
    // Drains the main run loop first, so that anything queued there would have run before the
    // checks.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(logged(capture, "*** Entering kickoffPrimingTasks"));
    EXPECT_TRUE(logged(capture, "Not starting priming tasks without a useragent"));
    EXPECT_FALSE(asked);
}

// One row per kind of run. The two types and passwordResetAllowed are input; passwordReset and
// resumeOnly are the effects the run is expected to have.
struct PrimingCase {
    const char* name;
    HXPrimaryType primary;
    HXSecondaryType secondary;
    bool passwordResetAllowed;
    bool passwordReset;  // the cloud password reset is set up
    bool resumeOnly;     // the payment prefetch and the update preparation run
};

// Mixes the parameter into the shared fixture, so each row runs as a test of its own with a fresh
// fixture.
class PrimingRunTest : public PreloginFixture, public ::testing::WithParamInterface<PrimingCase> {};

// The priming tasks run in the background and give nothing back to the caller, so the test follows
// them through their log lines and through the calls the fakes received.
TEST_P(PrimingRunTest, EveryRuleIsAskedAndLoggedAndTheRunsRowsRun) {
    const PrimingCase& c = GetParam();
    n.localAccounts->answers.set("allowCorvaneIDLocalAccountPasswordReset", c.passwordResetAllowed);
    n.cirrant->answers.set("acAccount", platform::Value::dictionary({{"id", "ada"}}));
    // Set to true in each row, so a logged NO comes from the kind of run and not from this answer.
    n.expressSetup->answers.set("shouldShowExpressSetup", true);
    // Among the rules whose answers are logged below, this is the one replaced with a yes. Its
    // line has to read YES between lines that read NO, which shows that a line carries its own
    // rule's answer.
    options.rules.HXTargetUserRequiresTempra = [](SetupStateManager&, const PreloginRules::Agent&) { return true; };
    // Atomic because the rule may run on a worker thread while this thread reads the count.
    std::atomic<int> payAsked{0};
    options.rules.HXTargetUserShouldBeOfferedCorvanePay = [&](const PreloginRules::Agent&) {
        ++payAsked;
        return true;
    };
    makeState(c.primary, c.secondary);
    forgetCreation();
    tasks()->kickoffPrimingTasks();

    const Lines answers = {"***HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes NO",
                           "***HXTargetUserRequiresTempra YES",
                           "***HXTargetUserGetsMurrinUpsell NO",
                           "***HXTargetUserGetsCirrantDiagnosticsUpsell NO",
                           "***HXTargetUserGetsFDEUpsell NO",
                           "***HXTargetUserGetsCirrantDriveUpsell NO",
                           "***Wareport launch data primed",
                           // Express setup exists only after a switch of user session.
                           c.resumeOnly ? "*** should show Express YES" : "*** should show Express NO"};
    // Looks for the whole set on each try and does not care about the order of the lines, since
    // the tasks may finish in any order.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& line : answers)
            if (!logged(capture, line)) return false;
        return true;
    })) << "a priming task did not log its answer";
    // Waits just in the row that expects the reset. The last check of the test covers the rows
    // that must not ask for it.
    if (c.passwordReset) {
        ASSERT_TRUE(pumpUntil(
            [&] { return logged(capture, "Completed setting up cirrant password reset with success: 1"); }));
    }
    if (c.resumeOnly) {
        ASSERT_TRUE(n.softwareUpdate->calls.waitFor("prepareDeferredMandatoryUpdate"));
        ASSERT_TRUE(pumpUntil([&] { return payAsked.load() == 1; }));
        EXPECT_TRUE(logged(capture, "*** Starting prefetch of Corvane Pay"));
    } else {
        // The rule would have said yes, so a count of 0 means that it was not even asked, and not
        // that it declined.
        EXPECT_EQ(payAsked.load(), 0);
        EXPECT_FALSE(n.softwareUpdate->calls.contains("prepareDeferredMandatoryUpdate"));
    }
    // FirstBootAllowed has to make this call. ResumedAfterSwitch has the reset allowed as well and
    // still must not make it.
    EXPECT_EQ(n.systemAdministration->calls.contains("setupCirrantPasswordResetWithCompletion"), c.passwordReset);
}

// The function at the end turns the row's name into the last part of the test's name. GoogleTest
// needs these names to be unique and made of letters, digits or underscores, so a new row cannot
// have spaces in its name.
INSTANTIATE_TEST_SUITE_P(
    Runs, PrimingRunTest,
    ::testing::Values(
        PrimingCase{"PerUserRun", HXPrimaryType::MiniDrummet, HXSecondaryType::None, true, false, false},
        PrimingCase{"FirstBootAllowed", HXPrimaryType::Pelwick, HXSecondaryType::None, true, true, false},
        PrimingCase{"FirstBootNotAllowed", HXPrimaryType::Pelwick, HXSecondaryType::None, false, false, false},
        // The local account manager belongs to the first boot: no password reset after a switch.
        PrimingCase{"ResumedAfterSwitch", HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange,
                    true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two calls in a row are not merged into one: the lines awaited below have to appear twice.
TEST_F(PrimingTest, TheCloudNameIsFilledOnlyWhenMissingAndEachCallStartsTheWholeSet) {
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    // Put in place before the first kickoff, so the name is already there when the tasks look for
    // it.
    n.cirrant->setUsername(std::string("kept@example.net"));
    tasks()->kickoffPrimingTasks();
    tasks()->kickoffPrimingTasks();
    ASSERT_TRUE(pumpUntil([&] { return loggedCount(capture, "***Wareport launch data primed") == 2; }));
    // Express setup exists only after a switch of user session.
    ASSERT_TRUE(pumpUntil([&] { return loggedCount(capture, "*** should show Express NO") == 2; }));
    EXPECT_EQ(n.cirrant->username(), std::optional<std::string>("kept@example.net"));
    // Filling the name announces itself with this line. Its absence and the kept name together
    // show that nothing was filled in.
    EXPECT_FALSE(logged(capture, "CirrantManager username not set, grabbing from signed in account"));
}

// A rule may wait minutes for the agent; the run may let go of its state
// object meanwhile. The task that runs the rule keeps the state object
// alive until it ends, so the rule never works on a destroyed one.
TEST_F(PrimingTest, EachTaskHoldsTheStateObjectUntilItEnds) {
    // The two promises hold the task inside the rule: `entered` tells the test that the rule is
    // running, and `release` lets it go on after the test has dropped its own reference to the
    // state.
    std::promise<void> entered;
    std::promise<void> release;
    // A shared future, because the rule is stored as a copyable function object and a plain
    // std::future can only be moved.
    auto released = release.get_future().share();
    std::atomic<bool> stateWasAlive{false};
    options.rules.HXTargetUserRequiresTempra = [&, released](SetupStateManager& s, const PreloginRules::Agent&) {
        // A promise can be set once; a second call would throw. This test therefore starts the
        // priming set a single time.
        entered.set_value();
        released.wait();
        // Still the state object this task was started with.
        stateWasAlive = s.primaryDrummetType() == HXPrimaryType::MiniDrummet;
        return true;
    };
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    // Held on its own, so that it can still be waited on after the fixture's state has been reset.
    auto manager = tasks();
    manager->kickoffPrimingTasks();
    // The bounded wait turns a rule that is never reached into a failure instead of a test that
    // hangs.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A weak pointer watches the object without keeping it alive. After the reset, an object that
    // still exists has to be owned by someone other than the fixture, here the waiting task.
    std::weak_ptr<SetupStateManager> weak = state;
    state.reset();
    EXPECT_FALSE(weak.expired()) << "the waiting task let the state object go";

    release.set_value();
    // Needed for the locals as well: the rule refers to the flag and the first promise by
    // reference, so it has to be finished before the test returns.
    ASSERT_TRUE(manager->waitForPrimingTasks(std::chrono::seconds(10)));
    EXPECT_TRUE(stateWasAlive.load());
    // Pumped and not checked at once, because the last reference may be dropped a moment after the
    // wait has ended.
    EXPECT_TRUE(pumpUntil([&] { return weak.expired(); })) << "the tasks keep the state object after they ended";
}

// ---- before the user switch

class PreUserSwitchTest : public PreloginFixture {};

// With no agent the chosen domain cannot be written, but the steps that do not go through the
// agent, the password policy and the analytics data, still have to complete.
TEST_F(PreUserSwitchTest, WithNothingToCarryThePolicyAndAnalyticsStillGoAndNothingWaitsForAMissingAgent) {
    n.userAgent = nullptr;
    accessibilityDomains = {{"corvane.universalaccess", platform::Value::dictionary({{"reduceMotion", true}})}};
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    tasks()->runPreUserSwitchTasks();

    EXPECT_TRUE(logged(capture, "Running pre-user switch tasks"));
    // The same line that an agent gives when it stays silent past its bound, so a missing agent
    // and a silent one look alike in the log.
    EXPECT_TRUE(logged(capture, "Writing user preferences for corvane.universalaccess did timeout"));
    EXPECT_TRUE(logged(capture, "Completed resetting password policy"));
    EXPECT_TRUE(logged(capture, "Preserved analytics data with success: 1"));
    EXPECT_EQ(n.systemAdministration->calls.count("preserveAnalyticsData"), 1u);
}

// The fake agent is given no successful answers, so this run also shows that a failed request does
// not keep the later ones from being sent.
TEST_F(PreUserSwitchTest, EverythingChosenReachesTheNewUserAndPicturesCrossAsPlainNames) {
    accessibilityDomains = {{"corvane.universalaccess", platform::Value::dictionary({{"reduceMotion", true}})}};
    // The bytes spell "co" and the text below says "corp". They differ on purpose in this data:
    // the trust request logged as corp has to have got the text and not the bytes.
    n.wifi->answers.set("enterpriseNetworkSSID", std::optional<platform::Data>(platform::Data{'c', 'o'}));
    n.wifi->answers.set("enterpriseNetworkSSIDString", std::optional<std::string>("corp"));
    // A path with directories and upward steps. Just its last component may reach the agent:
    // /var/tmp/../../etc/picture.heic is sent as picture.heic.
    n.localAccounts->answers.set("contactsUserPictureSavePathExtension",
                                 std::optional<std::string>("/var/tmp/../../etc/picture.heic"));
    n.localAccounts->answers.set("faceletSavePathExtension", std::optional<std::string>("facelet.png"));
    n.localAccounts->setUserChosenInflection(platform::Value::dictionary({{"gender", "feminine"}}));
    // Automatic switching replaces the fixed choice, so the list below has the auto request and no
    // setAppearanceLight.
    themeSwitchesAutomatically = true;
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    tasks()->runPreUserSwitchTasks();

    // The log is narrowed to the requests that carry a choice, and the comparison fixes their
    // order too. A new request of this kind needs its name in both lists.
    const Lines sent = callsOf(n.userAgent->calls.lines(),
                                    {"writePerUserDefaults", "setAppearanceAutoEnabledWithCompletionBlock",
                                     "setAppearanceLight", "persistEnterpriseNetworkCredentialsForSSID",
                                     "persistEnterpriseNetworkTrustForSSID", "writeContactsUserPictureData",
                                     "setUserSelectedInflection"});
    EXPECT_EQ(sent, (Lines{"writePerUserDefaults corvane.universalaccess",
                           "setAppearanceAutoEnabledWithCompletionBlock",
                           "persistEnterpriseNetworkCredentialsForSSID", "persistEnterpriseNetworkTrustForSSID corp",
                           "writeContactsUserPictureData picture.heic", "writeContactsUserPictureData facelet.png",
                           "setUserSelectedInflection"}));
    // One failure line for each kind of request: preferences, network credentials, network trust,
    // picture, facelet and inflection. All were sent all the same, as the list above shows.
    for (const char* line : {"Update user preferences for corvane.universalaccess: Unsuccessful",
                             "Persisted 802.1X settings with errors", "Failed to persisted 802.1X trust",
                             "Failed to write user picture data.", "Failed to write user facelet data.",
                             "Set user selected inflection with result: 0"})
        EXPECT_TRUE(logged(capture, line)) << line;
}

TEST_F(PreUserSwitchTest, EmptyPicturePathsAreLoggedAndNothingIsSent) {
    n.localAccounts->answers.set("contactsUserPictureSavePathExtension", std::optional<std::string>(""));
    n.localAccounts->answers.set("faceletSavePathExtension", std::optional<std::string>(""));
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    tasks()->runPreUserSwitchTasks();
    EXPECT_TRUE(logged(capture, "user picture path has zero length"));
    EXPECT_TRUE(logged(capture, "facelet path has zero length"));
    // One count covers both the picture and the facelet, because both travel by this same
    // operation.
    EXPECT_EQ(n.userAgent->calls.countOperation("writeContactsUserPictureData"), 0u);
}

// Holding the replies makes the wait visible: the agent has taken the requests, and the run may
// not return until they are answered.
TEST_F(PreUserSwitchTest, ItReturnsOnlyOnceEveryRequestAnswered) {
    n.wifi->answers.set("enterpriseNetworkSSID", std::optional<platform::Data>(platform::Data{'c'}));
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    n.userAgent->holdReplies(true);
    // The run blocks its caller, so it needs a thread of its own while this one looks at the
    // agent. A future from std::async waits in its destructor, so the run cannot outlive the
    // fixture it uses.
    auto done = std::async(std::launch::async, [&] { tasks()->runPreUserSwitchTasks(); });
    // Credentials and trust are both in flight at once.
    ASSERT_TRUE(n.userAgent->waitForHeldReplies(3));  // appearance, credentials, trust
    // A wait of zero just looks: timeout means that the run is still going while the three replies
    // are held.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    n.userAgent->releaseReplies();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Theme 0 is sent as setAppearanceLight 1 and theme 1 as setAppearanceLight 0. Automatic switching
// wins over the theme: the third row has theme 1 and sends the auto request alone. The last row
// differs from the second in the kind of run and sends nothing.
TEST_F(PreUserSwitchTest, AppearanceFollowsTheRunningSessionAndThePerUserRunSendsNone) {
    struct Case {
        HXPrimaryType primary;
        int theme;
        bool automatic;
        Lines sent;
    };
    for (const Case& c : {Case{HXPrimaryType::Pelwick, 0, false, {"setAppearanceLight 1"}},
                          Case{HXPrimaryType::Pelwick, 1, false, {"setAppearanceLight 0"}},
                          Case{HXPrimaryType::Pelwick, 1, true, {"setAppearanceAutoEnabledWithCompletionBlock"}},
                          Case{HXPrimaryType::MiniDrummet, 1, false, {}}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.primary) << c.theme << c.automatic);
        // Fresh fakes for each row, so calls from the row before are not in the log that is
        // compared.
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        theme = c.theme;
        themeSwitchesAutomatically = c.automatic;
        makeState(c.primary, HXSecondaryType::None);
        forgetCreation();
        tasks()->runPreUserSwitchTasks();
        EXPECT_EQ(callsOf(n.userAgent->calls.lines(),
                               {"setAppearanceLight", "setAppearanceAutoEnabledWithCompletionBlock"}),
                  c.sent);
        // Lets go of the state before the next row replaces the neighbours it was working with.
        state.reset();
    }
}

TEST_F(PreUserSwitchTest, ADomainWhoseWriteNeverAnswersCostsItsBoundAndALateAnswerStillLogs) {
    // Time on this clock moves just when the test advances it, so the bound runs out without real
    // waiting and cannot run out early on a slow machine.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    accessibilityDomains = {{"corvane.universalaccess", platform::Value::dictionary({{"reduceMotion", true}})}};
    // This kind of run sends no appearance, so the domain's write is the one reply held below.
    // Another kind would add an appearance request to the count.
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    n.userAgent->holdReplies(true);
    auto done = std::async(std::launch::async, [&] { tasks()->runPreUserSwitchTasks(); });
    // The request has to be out before the clock moves, or the second could pass before the run
    // began to wait for it.
    ASSERT_TRUE(n.userAgent->waitForHeldReplies(1));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "Writing user preferences for corvane.universalaccess did timeout"); }));
    // The run has already logged the timeout, so this reply comes late. It must neither be lost
    // nor disturb the run, which goes on to its end.
    n.userAgent->releaseReplies();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(logged(capture, "Update user preferences for corvane.universalaccess: Unsuccessful"));
    platform::Clock::install(nullptr);
}

// ---- opportunistic

class OpportunisticTest : public PreloginFixture {};

// The two effects exclude each other: MiniDrummet stamps the record and carries nothing, while
// Pelwick and MigrationDrummet carry the settings and leave no stamp.
TEST_F(OpportunisticTest, ThePerUserRunStampsTheRecordAndTheOthersCarryTheSettings) {
    struct Case {
        HXPrimaryType primary;
        bool stamped;
        bool carried;
    };
    for (const Case& c : {Case{HXPrimaryType::MiniDrummet, true, false}, Case{HXPrimaryType::Pelwick, false, true},
                          Case{HXPrimaryType::MigrationDrummet, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.primary));
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        // The same domain is offered in each row, so a count of 0 comes from the kind of run and
        // not from a lack of settings.
        accessibilityDomains = {{"corvane.universalaccess", platform::Value::dictionary({{"reduceMotion", true}})}};
        makeState(c.primary, HXSecondaryType::None);
        // The journal has to be free of earlier stamps by now: the first row leaves one that the
        // two later rows must not find.
        forgetCreation();
        tasks()->runOpportunisticPreloginTasks();
        EXPECT_EQ(journal.contains("HXStampPreLoginTasksPerformed"), c.stamped);
        // This holds for the opportunistic tasks alone. In runPreUserSwitchTasks the MiniDrummet
        // run does write its domains, as the test with the held write shows.
        EXPECT_EQ(n.userAgent->calls.countOperation("writePerUserDefaults"), c.carried ? 1u : 0u);
        // The hardened mode exists only in the per-user run.
        EXPECT_EQ(n.bastilMode->calls.count("prefetchBastilPaneCloudInformation"),
                  c.primary == HXPrimaryType::MiniDrummet ? 1u : 0u);
        state.reset();
    }
}

// The stamp needs a managed machine, a skipped or advanced pane, and a run other than the per-user
// one. The first two rows show that either reason will do; the other three each lack one
// condition, the last having all but the right kind of run.
TEST_F(OpportunisticTest, ManagedMachinesStampTheCloudSetupWhenItIsSkippedOrAdvanced) {
    struct Case {
        bool managed;
        bool skipped;
        bool advances;
        HXPrimaryType primary;
        bool stamped;
    };
    for (const Case& c : {Case{true, true, false, HXPrimaryType::Pelwick, true},
                          Case{true, false, true, HXPrimaryType::Pelwick, true},
                          Case{true, false, false, HXPrimaryType::Pelwick, false},
                          Case{false, true, true, HXPrimaryType::Pelwick, false},
                          Case{true, true, true, HXPrimaryType::MiniDrummet, false}}) {
        SCOPED_TRACE(::testing::Message() << c.managed << c.skipped << c.advances << static_cast<int>(c.primary));
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        n.cloudConfiguration->answers.set("isManaged", c.managed);
        // The fresh fake starts without this key, so it is added just for the rows that skip the
        // pane.
        if (c.skipped) n.skipKeys->skipped.insert(PelwickSkipKey::CorvaneID);
        n.autoAdvance->active = c.advances;
        makeState(c.primary, HXSecondaryType::None);
        forgetCreation();
        tasks()->runOpportunisticPreloginTasks();
        EXPECT_EQ(journal.contains("HXStampSawCirrantSetup"), c.stamped);
        state.reset();
    }
}

// Either reason is enough by itself: a user about to be created in the first row, or a setting
// that must be made in the second. With neither, the choice is left alone and the log says so.
TEST_F(OpportunisticTest, TheDiagnosticsChoiceIsWrittenOnlyWhenItMustBe) {
    struct Case {
        bool createsUser;
        bool mustSet;
        bool written;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.createsUser << c.mustSet);
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        n.localAccounts->answers.set("shouldCreateUser", c.createsUser);
        n.services->answers.set("shouldSetSendDiagnosticsToCorvane", c.mustSet);
        makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        forgetCreation();
        tasks()->runOpportunisticPreloginTasks();
        EXPECT_EQ(n.systemAdministration->calls.contains("setSendDiagnosticsToCorvane"), c.written);
        // The captured log lasts through the whole test, and this line would still be found in a
        // later row. The row that skips the write therefore has to stay last.
        EXPECT_EQ(logged(capture, "Diagnostic Info is already set, skipping"), !c.written);
        state.reset();
    }
}

// An opt-in is sent as status 1 and a refusal as status 2, both with their source. With the
// assistant off, just setMurrinEnabled 0 goes out, even though the third row has opted in. Without
// the feature, or when express setup is not used, nothing is sent.
TEST_F(OpportunisticTest, TheExpressVoiceAssistantChoiceIsApplied) {
    struct Case {
        bool hasFeature;
        bool usingExpress;
        bool enabled;
        bool optedIn;
        Lines sent;
    };
    for (const Case& c :
         {Case{true, true, true, true, {"setMurrinEnabled 1", "setMurrinDataSharingOptInStatus 1 express setup"}},
          Case{true, true, true, false, {"setMurrinEnabled 1", "setMurrinDataSharingOptInStatus 2 express setup"}},
          Case{true, true, false, true, {"setMurrinEnabled 0"}}, Case{true, false, true, true, {}},
          Case{false, true, true, true, {}}}) {
        SCOPED_TRACE(::testing::Message() << c.hasFeature << c.usingExpress << c.enabled << c.optedIn);
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        // Left out of the set for the last row, which has the other three flags on and still must
        // send nothing.
        if (c.hasFeature) n.expressSetup->expressFeatures.insert(ExpressSetupFeature::Murrin);
        n.expressSetup->usingExpress = c.usingExpress;
        n.expressSetup->answers.set("murrinEnabled", c.enabled);
        n.expressSetup->answers.set("murrinDataSharingOptedIn", c.optedIn);
        // Express setup exists after a switch of user session.
        makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange);
        forgetCreation();
        tasks()->runOpportunisticPreloginTasks();
        EXPECT_EQ(callsOf(n.userAgent->calls.lines(), {"setMurrinEnabled", "setMurrinDataSharingOptInStatus"}),
                  c.sent);
        state.reset();
    }
}

TEST_F(OpportunisticTest, TheTetherlockAndMultilingualEventsAndTheHardenedModePrefetchNeedNoAgent) {
    n.userAgent = nullptr;
    n.cirrant->answers.set("wasShownSeekraTetherlockPane", true);
    n.multilingual->answers.set("multilingualAnalyticsDictionary", platform::Value::dictionary({{"count", 2}}));
    makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    forgetCreation();
    tasks()->runOpportunisticPreloginTasks();
    // Compares the whole journal, so these two events have to be the only ones, in this order. The
    // shown pane appears as did_see = 1, and the multilingual dictionary is passed on as it was
    // given.
    EXPECT_EQ(journal.events(), (Lines{"event corvane.arvenel.Kivora.seekratetherlock {did_see = 1;}",
                                       "event corvane.arvenel.Kivora.multilingual {count = 2;}"}));

    // The hardened mode exists in the per-user run.
    state.reset();
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    forgetCreation();
    tasks()->runOpportunisticPreloginTasks();
    // The agent is still null here, so the prefetch has gone ahead without one.
    EXPECT_EQ(n.bastilMode->calls.count("prefetchBastilPaneCloudInformation"), 1u);
}

// ---- registration

class RegistrationTest : public PreloginFixture {};

// The second row differs from the first just in reachability and the third just in the session
// change, so each shows that its condition is needed.
TEST_F(RegistrationTest, OnlyAReachableServerAfterASessionChangeIsAskedAndTheMainThreadIsNotHeld) {
    struct Case {
        HXSecondaryType secondary;
        bool reachable;
        bool asked;
    };
    // Sums up the successes over the rows, because the captured log is not emptied between them.
    std::size_t registered = 0;
    for (const Case& c : {Case{HXSecondaryType::ResumePostUserSessionChange, true, true},
                          Case{HXSecondaryType::ResumePostUserSessionChange, false, false},
                          Case{HXSecondaryType::None, true, false}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.secondary) << c.reachable);
        n = testing_support::FakeNeighbours::all();
        n.prelogin = nullptr;
        n.registrationServer->answers.set("isReachable", c.reachable);
        n.registrationServer->answers.set("sendRegistrationInfoWithCompletionBlock", true);
        n.cirrant->setUsername(std::string("ada@example.net"));
        makeState(HXPrimaryType::MiniDrummet, c.secondary);
        forgetCreation();
        std::atomic<bool> finished{false};
        // The run gets a thread of its own so that this one can keep pumping the main run loop.
        // The flag is atomic because the worker sets it while this thread polls it.
        std::thread worker([&] {
            tasks()->runOpportunisticPreloginTasks();
            finished = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return finished.load(); }));
        // The worker has to be done before the calls are compared and before the state it uses is
        // reset.
        worker.join();
        // The details are set first and the sending comes last, so the server has them all by
        // then. The address is the cloud name given above. A server that is not asked gets none of
        // these calls, not even the setters.
        const Lines expected = c.asked ? Lines{"setUserSetUpCirrant 1", "setEmailAddress ada@example.net",
                                               "setKeyboardInputDefault xkb:us",
                                               "sendRegistrationInfoWithCompletionBlock"}
                                       : Lines{};
        EXPECT_EQ(callsOf(n.registrationServer->calls.lines(),
                               {"setUserSetUpCirrant", "setEmailAddress", "setKeyboardInputDefault",
                                "sendRegistrationInfoWithCompletionBlock"}),
                  expected);
        // Adds 1 for a row that was asked and 0 otherwise, so the expected totals are 1, 1 and 1.
        // A second success in a later row would make it 2 and fail.
        EXPECT_EQ(loggedCount(capture, "Sent registration info: SUCCESS"), registered += c.asked);
        state.reset();
    }
}

// The manual clock finds the bound from both sides: the run still waits after 34 seconds and has
// given up after 35.
TEST_F(RegistrationTest, ASilentServerIsGivenUpAfterItsBoundAndALateAnswerStillLogs) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    n.registrationServer->answers.set("isReachable", true);
    makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange);
    n.registrationServer->holdReplies(true);
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        tasks()->runOpportunisticPreloginTasks();
        finished = true;
    });
    // Polled through the pump, so the main run loop keeps turning while the worker gets as far as
    // its request. The clock may move once that request is held.
    ASSERT_TRUE(pumpUntil([&] { return n.registrationServer->heldReplies() == 1; }));
    clock->advance(std::chrono::seconds(34));
    // Handles whatever the 34 seconds set off on the main thread, so that a run ending too early
    // would have had its chance to show.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(finished.load()) << "gave up before the bound";
    // Brings the total to 34 + 1 = 35 seconds, the point at which the run has to stop waiting.
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return finished.load(); }));
    worker.join();
    // Released after the worker has been joined, so this answer arrives when no one waits for it
    // any more.
    n.registrationServer->releaseReplies();
    // This test gives the fake no successful answer, so the line reads FAILURE where the test
    // above, which sets true, looks for SUCCESS.
    EXPECT_TRUE(logged(capture, "Sent registration info: FAILURE"));
    // The clock was installed for the whole process, so it is taken out again before other tests
    // run.
    platform::Clock::install(nullptr);
}

}  // namespace
