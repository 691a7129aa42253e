/*
 * Drives the flow controller through FlowRun and checks which kind it picks first, which kinds it
 * passes over on the way forward, and what back, completion and side trips do to its state. A test
 * usually sets up behaviours, skip keys or launch answers, then calls start with a primary and a
 * secondary type, then prepare, and after that moves with forward, back, complete or a side trip.
 * Results are read from the controller's getters, from the log, and from the build counts, ask
 * counts, notices and journal of run.world. Behaviours changed after prepare affect later steps
 * but not the first pane already chosen.
 */
#include "FlowTestSupport.h"
#include "flow/engine/HXFlowItem.h"
#include "platform/firmware/FirmwareVariables.h"

#include <gtest/gtest.h>

namespace {

using namespace flowtest;
using K = HXFlowItemKind;
using P = HXPrimaryType;
using S = HXSecondaryType;
using Action = PelwickWindowControllerFlowCompletionAction;
using Nav = PelwickWindowControllerNavigationType;

// Googletest builds a new fixture object for every test and every parameter, so the controller,
// counters and journal held in run do not carry over from one test to the next.
class FlowControllerTest : public FlowTest {
protected:
    FlowRun run;
};

// MARK: - Whole runs over the real catalogue

struct WalkCase {
    // The kinds in shown form the complete walk, compared element by element. A kind added to the
    // flow, or moved within it, therefore has to be added or moved in each list whose type pair
    // lets it through.
    P primary;
    S secondary;
    std::vector<K> shown;
};

class FlowControllerWalk : public FlowControllerTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FlowControllerWalk, ShowsEveryKindThatPassesInFlowOrder) {
    const auto& c = GetParam();
    run.start(c.primary, c.secondary);
    EXPECT_EQ(run.walkToEnd(), c.shown);
    // Two opposite thread rules meet here: completion handlers are expected off the main thread,
    // while the journal must hold no record of a view controller being requested off it.
    EXPECT_FALSE(run.handlerRanOnMainThread);
    EXPECT_FALSE(run.world.journal().contains("viewController off the main thread"));
    EXPECT_TRUE(logged("No further flow items to show"));
    // Coming to the end runs the prelogin tasks exactly once, whatever the length of the walk; the
    // LicenseFallback case with its single pane is held to this as well.
    EXPECT_EQ(run.world.journal().count("prelogin tasks"), 1u);
}

// The secondary type shapes a walk as much as the primary: MiniDrummet shows 27 kinds with FLO, 32
// with ResumePostUserSessionChange and one with LicenseFallback. Some kinds appear in several
// lists, such as License in three of the five, so a change to one kind's filter can touch more
// than one case.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, FlowControllerWalk,
    ::testing::Values(
        WalkCase{P::MiniDrummet, S::FLO,
                 kinds({"FirstLoginOptimization", "AutoUpdateEarly", "UpdateComplete", "Privacy", "CirrantReprompt",
                        "VexaDetermination", "VexaSeperateDeviceValidation", "VexaEnrollmentTolk", "VexaRecoveryKey",
                        "VexaMultipleTolk", "VexaLocalSecret", "VexaLockrel", "SeekraKivo", "DiagnosticsAndUsage",
                        "Tempra", "CirrantDiagnostics", "Murrin", "CirrantDrive", "CirrantStorage", "CirrantFDE",
                        "FDERecoveryKey", "Glimber", "CorvanePay", "Appearance", "AutoUpdate",
                        "IncompatibleSoftware", "NewFeatures"})},
        // Resuming after a user-session change starts at the account creation.
        WalkCase{P::MiniDrummet, S::ResumePostUserSessionChange,
                 kinds({"CorvaneAccountSignIn", "CirrantLogin", "License", "SafetySettings", "VexaDetermination",
                        "VexaSeperateDeviceValidation", "VexaEnrollmentTolk", "VexaRecoveryKey", "VexaMultipleTolk",
                        "VexaLocalSecret", "VexaLockrel", "SeekraKivo", "ExpressSetup", "LocationServices",
                        "TimeZone", "DiagnosticsAndUsage", "Tempra", "CirrantDiagnostics", "Murrin", "CirrantDrive",
                        "CirrantStorage", "CirrantFDE", "FDERecoveryKey", "Glimber", "CorvanePay",
                        "PlatformSSOUserRegistration", "Appearance", "AutoUpdate", "IncompatibleSoftware",
                        "DeferredMandatoryUpdateInstall", "Bastil", "Wareport"})},
        WalkCase{P::Pelwick, S::DeferredMandatoryUpdate,
                 kinds({"WiFi", "HowToConnect", "Ethernet", "DeferredMandatoryUpdateRescan",
                        "DeferredMandatoryUpdateInformation", "License", "DeferredMandatoryUpdateInstall"})},
        WalkCase{P::MigrationDrummet, S::None, kinds({"Migration", "IncompatibleSoftware"})},
        WalkCase{P::MiniDrummet, S::LicenseFallback, kinds({"License"})}));

TEST_F(FlowControllerTest, FirstItemSearchLogsFilteredKindsAndNotifiesNone) {
    // The first two kinds drop out at different stages. FirstLoginOptimization passes the filter
    // and then answers that it need not run, while AutoUpdateEarly is rejected by the skip key
    // before an item exists, which leaves UpdateComplete.
    run.world.behaviour(K::FirstLoginOptimization).needsToRun = false;
    run.skipKeys->skipped = {PelwickSkipKey::SoftwareUpdate};
    run.start(P::MiniDrummet, S::FLO);
    run.prepare();
    EXPECT_EQ(run.controller->firstFlowItemKind(), K::UpdateComplete);
    EXPECT_EQ(run.current(), K::UpdateComplete);
    EXPECT_TRUE(run.controller->hasFirstFlowItem());
    // Nothing has been completed yet and the first pane is not Country, so there is nowhere to go
    // back to.
    EXPECT_FALSE(run.controller->allowedToNavigateBack());
    EXPECT_TRUE(logged("Not using FirstLoginOptimization for initial flow because it does not need to run"));
    EXPECT_TRUE(logged("Not using AutoUpdateEarly for initial flow because cloudConfig"));
    // The search gives kinds passed over no notice, and builds only kinds that passed the filter.
    EXPECT_TRUE(run.world.skippedNotices().empty());
    EXPECT_EQ(run.world.buildCount(K::FirstLoginOptimization), 1u);
    EXPECT_EQ(run.world.buildCount(K::AutoUpdateEarly), 0u);
    // The two builds are FirstLoginOptimization, which had to exist to be asked, and
    // UpdateComplete, the kind chosen. A third would mean the search built a filtered kind or
    // looked past its result.
    EXPECT_EQ(run.world.totalBuilds(), 2u);
    EXPECT_NE(run.firstPane(), nullptr);
}

// A managed machine's per-user run: the first-pane search waits for the
// configuration fetched at start, so a skip key that comes with it applies
// to the first candidate.
TEST_F(FlowControllerTest, TheFirstPaneSearchWaitsUntilTheConfigurationIsKnown) {
    // Removes the first candidate so that the outcome depends on AutoUpdateEarly, the kind the
    // skip key acts on.
    run.world.behaviour(K::FirstLoginOptimization).needsToRun = false;
    run.cloudConfiguration = std::make_shared<fakes::FakeCloudConfigurationManager>();
    // Replies must be held before start, because start is what sends the configuration request.
    run.cloudConfiguration->holdReplies(true);
    run.start(P::MiniDrummet, S::FLO);
    // Atomic because handlers run off the main thread while the test reads the flag from its own.
    std::atomic<bool> prepared{false};
    run.controller->prepareFirstFlowItemWithCompletionHandler([&] { prepared = true; });
    ASSERT_TRUE(run.cloudConfiguration->waitForHeldReplies(1));
    EXPECT_EQ(run.world.needsToRunCount(K::FirstLoginOptimization), 0u) << "no candidate is asked before";
    EXPECT_FALSE(prepared);

    // The key is set while the reply is still held. A search that had read the skip keys earlier
    // would settle on AutoUpdateEarly, so ending at UpdateComplete shows that the filter was
    // applied after the release.
    run.skipKeys->skipped = {PelwickSkipKey::SoftwareUpdate};
    run.cloudConfiguration->releaseReplies();
    ASSERT_TRUE(pumpUntil([&] { return prepared.load(); }));
    EXPECT_EQ(run.current(), K::UpdateComplete);
    EXPECT_TRUE(logged("Not using AutoUpdateEarly for initial flow because cloudConfig"));
}

TEST_F(FlowControllerTest, FirstBootSearchLogsTypeReasons) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.current(), K::Country);
    EXPECT_TRUE(logged("Not using FirstLoginOptimization for initial flow because drummetPrimaryType"));
    EXPECT_TRUE(logged("Not using AutoUpdateEarly for initial flow because drummetPrimaryType"));
    // Priming depends on the type pair: none is expected here or in the resumed run, and one call
    // is expected for MiniDrummet without a secondary type in the launch reason cases.
    EXPECT_EQ(run.prelogin->calls.countOperation("kickoffPrimingTasks"), 0u);
}

TEST_F(FlowControllerTest, ResumeAfterSessionChangeNeverAsksTheEarlierKinds) {
    run.start(P::MiniDrummet, S::ResumePostUserSessionChange);
    run.prepare();
    // The search begins at UserAccountCreation, but the first pane is the later
    // CorvaneAccountSignIn, so the starting point is itself a candidate that can be passed over.
    EXPECT_EQ(run.current(), K::CorvaneAccountSignIn);
    EXPECT_TRUE(logged("Running minidrummet post user session change, starting first flow item determination with "
                       "user account creation"));
    // Kinds before the starting point must leave no trace, neither a build nor a log line. That
    // tells a moved starting point from a filter, which would log a drummetSecondaryType reason
    // for the kinds it rejects. The break relies on allFlowItemKinds listing kinds by rising
    // position; in another order, earlier kinds could go unchecked.
    for (auto kind : allFlowItemKinds()) {
        if (flowItemKindPosition(kind) >= flowItemKindPosition(K::UserAccountCreation)) break;
        EXPECT_EQ(run.world.buildCount(kind), 0u) << rawValue(kind);
        EXPECT_FALSE(logged(fmt::format("Not using {} for initial flow because drummetSecondaryType", kind)));
    }
    EXPECT_EQ(run.prelogin->calls.countOperation("kickoffPrimingTasks"), 0u);
}

// A null line means that no log message is checked for that reason, not that the log must be
// silent.
struct LaunchReasonCase {
    std::int64_t reason;
    std::optional<K> first;
    const char* line;
};

class FlowControllerLaunchReason : public FlowControllerTest,
                                   public ::testing::WithParamInterface<LaunchReasonCase> {};

TEST_P(FlowControllerLaunchReason, StartsAtThePaneTheReasonNames) {
    const auto& c = GetParam();
    // The reason has to be in place before start, since the state is expected to hold it straight
    // after start and before prepare.
    run.appDelegate.answers.set("additionalInfo", platform::Value::dictionary({{"kMiniDrummetLaunchReasonKey", c.reason}}));
    // Both kinds would be filtered out by management: the reason starts there without any check.
    run.skipKeys->skipped = {PelwickSkipKey::EnableBastilMode, PelwickSkipKey::Wareport};
    run.start(P::MiniDrummet, S::None);
    EXPECT_EQ(static_cast<std::int64_t>(run.state->miniDrummetLaunchReason()), c.reason);
    run.prepare();
    EXPECT_EQ(run.current(), c.first);
    if (c.line) {
        EXPECT_TRUE(logged(c.line));
    }
    EXPECT_EQ(run.prelogin->calls.countOperation("kickoffPrimingTasks"), 1u);
    // This has to be an ASSERT: with an empty list, the next line would read past the end.
    ASSERT_EQ(run.analytics->launchInformation().size(), 1u);
    // The launch reason travels as the last element. The explicit cast is required because a
    // braced std::array of unsigned values does not accept a signed variable without a narrowing
    // error.
    EXPECT_EQ(run.analytics->launchInformation()[0], (std::array<std::uint64_t, 3>{1, 0, std::uint64_t(c.reason)}));
}

// Reasons 15 and 14 jump to Bastil and Wareport although the test sets skip keys for both. Reasons
// 5 and 12 have no pane of their own here and arrive at AutoUpdateEarly.
INSTANTIATE_TEST_SUITE_P(Reasons, FlowControllerLaunchReason,
                         ::testing::Values(LaunchReasonCase{15, K::Bastil, "Running minidrummet for Bastil mode"},
                                           LaunchReasonCase{14, K::Wareport, "Running minidrummet for Wareport"},
                                           LaunchReasonCase{5, K::AutoUpdateEarly, nullptr},
                                           LaunchReasonCase{12, K::AutoUpdateEarly, nullptr}));

TEST_F(FlowControllerTest, NoKindRunsLeavesNoFirstItem) {
    // MigrationDrummet has a short walk of its own, and with every kind refusing, the search runs
    // out of candidates. Having no first item is also the state after a jump to the welcome
    // screen, so skipToWelcome must be false to tell the two apart.
    run.world.setAllNeedToRun(false);
    run.start(P::MigrationDrummet, S::None);
    run.prepare();
    EXPECT_FALSE(run.controller->hasFirstFlowItem());
    EXPECT_FALSE(run.controller->skipToWelcome());
    EXPECT_EQ(run.firstPane(), nullptr);
    EXPECT_TRUE(loggedFault("Somehow trying to launch without a first flow item"));
}

TEST_F(FlowControllerTest, PreparingTwiceKeepsTheFirstChoice) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // Country would be passed over if the search ran again, so its staying the first kind shows
    // that the second prepare returns without searching.
    run.world.behaviour(K::Country).needsToRun = false;
    run.prepare();
    EXPECT_EQ(run.controller->firstFlowItemKind(), K::Country);
    EXPECT_TRUE(logged("Already prepared first flow item."));
}

// MARK: - Forward

TEST_F(FlowControllerTest, ForwardLogsAndNotifiesEveryKindPassedOver) {
    // Sets up three different ways to be passed over: an item that cannot be built, one that need
    // not run, and one rejected by a skip key. The second forward meets all three between
    // ProximityZeltEnrollment and TermOfAddress.
    run.world.behaviour(K::SafetyAndHandling).buildable = false;
    run.world.behaviour(K::MigrationEntry).needsToRun = false;
    run.skipKeys->skipped = {PelwickSkipKey::TapToSetup};
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_EQ(run.current(), K::Country);
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
    EXPECT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::TermOfAddress);
    EXPECT_TRUE(logged("Skipping flow item kind SafetyAndHandling because the flow item is nil"));
    EXPECT_TRUE(logged("Skipping flow item MigrationEntry because it does not need to run"));
    EXPECT_TRUE(logged("Skipping flow item ProximitySetup because cloudConfig"));
    // A notice names a reason when a filter rejected the kind. An item that could not be built and
    // an item that need not run both give "none", so the log lines above are what tells them
    // apart. The first notice also shows that a kind is notified even when it has no item.
    EXPECT_EQ(run.world.skippedNotices(),
              (std::vector<std::string>{"SafetyAndHandling:none", "MigrationEntry:none", "ProximitySetup:cloudConfig"}));
    // History takes the panes that were shown and left. The three kinds passed over do not enter
    // it, so going back cannot land on them.
    EXPECT_EQ(run.controller->completedFlowItems(), kinds({"Country", "ProximityZeltEnrollment"}));
}

TEST_F(FlowControllerTest, ForwardNotifiesTypeReasonsInOrder) {
    run.start(P::MiniDrummet, S::FLO);
    run.prepare();
    ASSERT_EQ(run.current(), K::FirstLoginOptimization);
    // This comes after prepare, or FirstLoginOptimization would not be the first pane. Privacy is
    // switched on after the blanket call, so that it is the one kind left that accepts.
    run.world.setAllNeedToRun(false);
    run.world.behaviour(K::Privacy).needsToRun = true;
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::Privacy);
    // The list is exact and in flow order. AutoUpdateEarly and UpdateComplete pass the type filter
    // and refuse when asked, giving "none"; the other 21 are rejected by type, with the primary or
    // the secondary type named. Unlike the first-pane search, forward sends a notice for each of
    // them.
    EXPECT_EQ(run.world.skippedNotices(),
              (std::vector<std::string>{"AutoUpdateEarly:none", "UpdateComplete:none", "Country:drummetPrimaryType",
                                        "ProximityZeltEnrollment:drummetPrimaryType",
                                        "SafetyAndHandling:drummetPrimaryType", "MigrationEntry:drummetPrimaryType",
                                        "ProximitySetup:drummetPrimaryType", "TermOfAddress:drummetSecondaryType",
                                        "MultilingualExpress:drummetPrimaryType",
                                        "MultilingualLanguage:drummetPrimaryType",
                                        "MultilingualKeyboard:drummetPrimaryType",
                                        "MultilingualDictation:drummetPrimaryType",
                                        "Accessibility:drummetSecondaryType", "WiFi:drummetSecondaryType",
                                        "HowToConnect:drummetSecondaryType", "Ethernet:drummetSecondaryType",
                                        "DeferredMandatoryUpdateRescan:drummetPrimaryType",
                                        "MandatoryUpdate:drummetPrimaryType",
                                        "CloudConfiguration:drummetSecondaryType", "MDMUpdate:drummetSecondaryType",
                                        "PlatformSSOPreMDMDeviceRegistration:drummetPrimaryType",
                                        "CloudConfigurationPhase2:drummetSecondaryType",
                                        "QuennetConfiguration:drummetPrimaryType"}));
    EXPECT_TRUE(logged("Skipping flow item Country because drummetPrimaryType"));
    EXPECT_TRUE(logged("Skipping flow item TermOfAddress because drummetSecondaryType"));
}

TEST_F(FlowControllerTest, ForwardAfterExpressSkipsCoveredItems) {
    run.express = std::make_shared<FakeExpressSetupManager>();
    run.express->expressFeatures = {ExpressSetupFeature::LocationServices};
    run.start(P::MiniDrummet, S::ResumePostUserSessionChange);
    run.prepare();
    run.world.setAllNeedToRun(false);
    run.world.behaviour(K::TimeZone).needsToRun = true;
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::TimeZone);
    // LocationServices would refuse to run as well, after the blanket call above. Being logged as
    // express rather than as not needed shows that the express filter is applied before the item
    // is asked.
    EXPECT_TRUE(logged("Skipping flow item LocationServices because express"));
    // A local copy lets both iterators of the search below come from the same vector.
    const auto notices = run.world.skippedNotices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "LocationServices:express"), notices.end());
}

TEST_F(FlowControllerTest, ItemsAreBuiltOnceAndAskedAgainOnEveryVisit) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_NE(run.forward(), nullptr);  // ProximityZeltEnrollment
    ASSERT_NE(run.back(), nullptr);     // Country
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
    // The item is kept after its first visit, but the question whether it needs to run is put
    // again on each way forward. A pane shown once can therefore be passed over later, without
    // another build.
    EXPECT_EQ(run.world.buildCount(K::ProximityZeltEnrollment), 1u);
    EXPECT_EQ(run.world.needsToRunCount(K::ProximityZeltEnrollment), 2u);
    EXPECT_EQ(run.world.needsToRunCount(K::Country), 1u);  // never asked on Back
}

TEST_F(FlowControllerTest, AFailedBuildIsTriedAgainAtTheNextVisit) {
    run.world.behaviour(K::ProximityZeltEnrollment).buildable = false;
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::SafetyAndHandling);
    // A failed build must not be remembered as a missing item. Going back to Country and forward
    // again reaches this kind a second time, and the new attempt succeeds.
    run.world.behaviour(K::ProximityZeltEnrollment).buildable = true;
    ASSERT_NE(run.back(), nullptr);
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
}

TEST_F(FlowControllerTest, ALateNeedsToRunAnswerContinuesTheWalk) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // An empty needsToRun leaves the question open until the test answers it. Both are set after
    // prepare, so the search that found Country is not held up.
    run.world.behaviour(K::ProximityZeltEnrollment).needsToRun = std::nullopt;
    run.world.behaviour(K::SafetyAndHandling).needsToRun = std::nullopt;
    // The flag is shared and captured by value because a failed ASSERT returns from the test at
    // once, and a handler that runs later must still have a valid flag to write to.
    auto done = std::make_shared<std::atomic<bool>>(false);
    run.controller->navigateForwardsWithCompletionHandler([done](auto pane) {
        EXPECT_NE(pane, nullptr);
        *done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return run.world.hasPendingNeedsToRun(K::ProximityZeltEnrollment); }));
    run.world.answerPendingNeedsToRun(K::ProximityZeltEnrollment, false);
    // The late "no" has to resume the walk by itself and carry it to the next kind, which then
    // waits too. The completion handler stays silent until a kind accepts.
    ASSERT_TRUE(pumpUntil([&] { return run.world.hasPendingNeedsToRun(K::SafetyAndHandling); }));
    EXPECT_FALSE(*done);
    run.world.answerPendingNeedsToRun(K::SafetyAndHandling, true);
    ASSERT_TRUE(pumpUntil([&] { return done->load(); }));
    EXPECT_EQ(run.current(), K::SafetyAndHandling);
    EXPECT_TRUE(logged("Skipping flow item ProximityZeltEnrollment because it does not need to run"));
}

// MARK: - Back history

TEST_F(FlowControllerTest, BackReturnsThroughTheHistory) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // The two answers differ so that their source can be told. The permission to go back follows
    // the newest history entry: with [Country, ProximityZeltEnrollment] it is the false of
    // ProximityZeltEnrollment, and after one step back, with [Country], it is the true of Country.
    run.world.behaviour(K::Country).allowsNavigatingBack = true;
    run.world.behaviour(K::ProximityZeltEnrollment).allowsNavigatingBack = false;
    ASSERT_NE(run.forward(), nullptr);  // history [Country], current ProximityZeltEnrollment
    ASSERT_NE(run.forward(), nullptr);  // history [Country, ProximityZeltEnrollment], current SafetyAndHandling
    EXPECT_FALSE(run.controller->allowedToNavigateBack());
    // Going back works although the permission was just read as false. The flag reports what the
    // pane should offer; the navigation call itself does not check it.
    const auto pane = run.back();
    EXPECT_EQ(pane, run.paneOf(K::ProximityZeltEnrollment));
    EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
    EXPECT_EQ(run.controller->completedFlowItems(), kinds({"Country"}));
    EXPECT_TRUE(run.controller->allowedToNavigateBack());  // Country's answer
    EXPECT_TRUE(logged("Attempting to flow backwards from Optional(Arvenel.HXFlowItemKind.SafetyAndHandling)"));
}

// An empty variable means that the firmware variable is not written at all, which is a different
// case from the text "false". The cookie is a marker file under the test root.
struct LanguageChooserCase {
    std::optional<std::string> variable;
    bool cookie;
    bool allowed;
};

class FlowControllerLanguageChooser : public FlowControllerTest,
                                      public ::testing::WithParamInterface<LanguageChooserCase> {};

TEST_P(FlowControllerLanguageChooser, BackToTheFirstCountryPaneAsksTheLanguageChooserRule) {
    const auto& c = GetParam();
    if (c.variable) {
        // A failed write has to stop the test, because the "false" case expects the same result as
        // the unset one and would pass without its variable.
        ASSERT_TRUE(platform::FirmwareVariables::setValue("skip-language-setup", *c.variable));
    }
    if (c.cookie) root.write("/.resolve/33/var/db/.RunLanguageChooserToo", "");
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.controller->allowedToNavigateBack(), c.allowed);
    ASSERT_NE(run.forward(), nullptr);
    ASSERT_NE(run.back(), nullptr);
    EXPECT_EQ(run.current(), K::Country);
    EXPECT_TRUE(run.controller->completedFlowItems().empty());
    // Going back has emptied the history, so no earlier pane can supply the permission. The
    // chooser rule has to decide again, with the same result as before the first step forward.
    EXPECT_EQ(run.controller->allowedToNavigateBack(), c.allowed);
    // Back from the first pane with an empty history is refused as a fault, and changes nothing.
    EXPECT_EQ(run.back(), nullptr);
    EXPECT_TRUE(loggedFault("Fell through checks when attempting to flow backwards"));
    EXPECT_EQ(run.current(), K::Country);
}

TEST_F(FlowControllerTest, BackIsRefusedWhenTheCurrentKindIsTheOldestInTheHistory) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_NE(run.forward(), nullptr);  // history [Country]
    // The side trip makes Country current while it is also the oldest history entry. Back finds no
    // entry before it and refuses with a plain log line, leaving history and current kind as they
    // were.
    ASSERT_NE(run.controller->navigateToSideTrip("Country"), nullptr);
    EXPECT_EQ(run.back(), nullptr);
    EXPECT_TRUE(logged("Not allowed to go back from first flow item"));
    EXPECT_EQ(run.current(), K::Country);
    EXPECT_EQ(run.controller->completedFlowItems(), kinds({"Country"}));
}

// Of the four cases, one refuses: the variable set to "true" without the cookie. Adding the cookie
// allows back again, and so does an unset variable or the value "false".
INSTANTIATE_TEST_SUITE_P(Rule, FlowControllerLanguageChooser,
                         ::testing::Values(LanguageChooserCase{std::nullopt, false, true},
                                           LanguageChooserCase{"true", false, false},
                                           LanguageChooserCase{"true", true, true},
                                           LanguageChooserCase{"false", false, true}));

TEST_F(FlowControllerTest, AFirstPaneOtherThanCountryNeverAllowsBack) {
    run.start(P::Pelwick, S::DeferredMandatoryUpdate);
    run.prepare();
    EXPECT_EQ(run.current(), K::WiFi);
    EXPECT_FALSE(run.controller->allowedToNavigateBack());
    ASSERT_NE(run.forward(), nullptr);
    // The permission now comes from WiFi, the newest history entry. Once back has emptied the
    // history, the first-pane rule returns and gives false, because WiFi is not Country.
    EXPECT_TRUE(run.controller->allowedToNavigateBack());
    ASSERT_NE(run.back(), nullptr);
    EXPECT_FALSE(run.controller->allowedToNavigateBack());
}

TEST_F(FlowControllerTest, AnExcludedItemLeavesHistoryAndFlagAlone) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // Country's answer is set to false so that a change would show: had the excluded pane replaced
    // the flag with its own answer, the permission read below could differ.
    run.world.behaviour(K::Country).allowsNavigatingBack = false;
    ASSERT_NE(run.forward(), nullptr);  // current ProximityZeltEnrollment
    run.world.behaviour(K::ProximityZeltEnrollment).excludedFromBackHistory = true;
    ASSERT_NE(run.forward(), nullptr);
    EXPECT_EQ(run.current(), K::SafetyAndHandling);
    EXPECT_EQ(run.controller->completedFlowItems(), kinds({"Country"}));
    EXPECT_FALSE(run.controller->allowedToNavigateBack());
    // Back skips the excluded pane and lands on Country.
    ASSERT_NE(run.back(), nullptr);
    EXPECT_EQ(run.current(), K::Country);
}

TEST_F(FlowControllerTest, ForwardFromAKindAlreadyInTheHistoryTakesItsFlagButNotASecondEntry) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_NE(run.forward(), nullptr);  // history [Country]
    ASSERT_NE(run.back(), nullptr);     // history [], current Country
    // A side trip back into the history: the window completes it, then goes forward.
    run.world.behaviour(K::Country).allowsNavigatingBack = false;
    ASSERT_NE(run.forward(), nullptr);
    ASSERT_NE(run.forward(), nullptr);  // history [Country, ProximityZeltEnrollment]
    run.controller->returnFromSideTrip();
    // Country is now current and in the history at once. Completing it with Forward ends the trip
    // at SafetyAndHandling and adds nothing, so Country remains a single entry.
    ASSERT_NE(run.controller->navigateToSideTrip("Country"), nullptr);
    EXPECT_EQ(run.complete(), Action::Forward);  // origin SafetyAndHandling is current again
    EXPECT_EQ(run.current(), K::SafetyAndHandling);
    EXPECT_EQ(run.controller->completedFlowItems(), kinds({"Country", "ProximityZeltEnrollment"}));
}

TEST_F(FlowControllerTest, BackWithoutHistoryIsAFault) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // Here the current kind is not in the history and the history is empty, so back logs a fault.
    // When the current kind is the oldest entry, it gives a plain refusal instead.
    ASSERT_NE(run.controller->navigateToSideTrip("WiFi"), nullptr);
    EXPECT_EQ(run.back(), nullptr);
    EXPECT_TRUE(loggedFault("Fell through checks when attempting to flow backwards"));
    EXPECT_EQ(run.current(), K::WiFi);
}

// MARK: - Completion and side trips

TEST_F(FlowControllerTest, CompletionGivesTheItemsActionUnchanged) {
    run.start(P::Pelwick, S::None);
    run.prepare();
    // Without an override, the item's answer is the default action for the way the pane was left,
    // and the controller must hand it on as it is.
    for (auto nav : {Nav::Next, Nav::Alternate, Nav::Cancel, Nav::Back}) {
        EXPECT_EQ(run.complete(nav), defaultFlowCompletionAction(nav));
    }
    run.world.behaviour(K::Country).completionAction = Action::Quit;
    EXPECT_EQ(run.complete(Nav::Next), Action::Quit);
    // Four completions in the loop and one with the override make five. Completing does not move
    // the flow by itself, so Country is the current pane each time.
    EXPECT_EQ(run.world.journal().count("completed Country"), 5u);
    EXPECT_FALSE(run.handlerRanOnMainThread);
}

struct SideTripCase {
    Action action;
    bool returnsToOrigin;
};

class FlowControllerSideTrip : public FlowControllerTest, public ::testing::WithParamInterface<SideTripCase> {};

TEST_P(FlowControllerSideTrip, OnlyForwardAndBackEndTheTrip) {
    const auto& c = GetParam();
    run.start(P::Pelwick, S::None);
    run.prepare();
    ASSERT_NE(run.forward(), nullptr);  // ProximityZeltEnrollment
    // Taken before the trip and compared at the end: whichever action closes it, a side trip must
    // leave neither a history entry nor a changed permission behind.
    const auto history = run.controller->completedFlowItems();
    const bool allowed = run.controller->allowedToNavigateBack();
    // The trip shows its kind even where the flow passes it over.
    const auto pane = run.controller->navigateToSideTrip("DeferredMandatoryUpdateForegroundDownload");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane, run.paneOf(K::DeferredMandatoryUpdateForegroundDownload));
    EXPECT_EQ(run.current(), K::DeferredMandatoryUpdateForegroundDownload);
    EXPECT_EQ(run.controller->originatingSideTripFlowItemKind(), K::ProximityZeltEnrollment);
    EXPECT_EQ(run.world.needsToRunCount(K::DeferredMandatoryUpdateForegroundDownload), 0u);

    run.world.behaviour(K::DeferredMandatoryUpdateForegroundDownload).completionAction = c.action;
    EXPECT_EQ(run.complete(), c.action);
    if (c.returnsToOrigin) {
        EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
        EXPECT_FALSE(run.controller->originatingSideTripFlowItemKind());
    } else {
        EXPECT_EQ(run.current(), K::DeferredMandatoryUpdateForegroundDownload);
        EXPECT_EQ(run.controller->originatingSideTripFlowItemKind(), K::ProximityZeltEnrollment);
        // The next completion with forward restores the origin.
        run.world.behaviour(K::DeferredMandatoryUpdateForegroundDownload).completionAction = Action::Forward;
        EXPECT_EQ(run.complete(), Action::Forward);
        EXPECT_EQ(run.current(), K::ProximityZeltEnrollment);
    }
    EXPECT_EQ(run.controller->completedFlowItems(), history);
    EXPECT_EQ(run.controller->allowedToNavigateBack(), allowed);
}

// Forward and Back are the two actions that restore the origin. HideSpinnerAndForward does not,
// although its name also contains a forward; the trip stays open until a later completion gives
// plain Forward.
INSTANTIATE_TEST_SUITE_P(Actions, FlowControllerSideTrip,
                         ::testing::Values(SideTripCase{Action::Stay, false}, SideTripCase{Action::Forward, true},
                                           SideTripCase{Action::Back, true}, SideTripCase{Action::Quit, false},
                                           SideTripCase{Action::HideSpinnerAndForward, false},
                                           SideTripCase{Action::KeepButtonsDisabled, false},
                                           SideTripCase{Action::KeepButtonsDisabledAndHideSpinner, false}));

TEST_F(FlowControllerTest, SideTripRefusals) {
    run.world.behaviour(K::License).buildable = false;
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.controller->navigateToSideTrip("LicenseViewer"), nullptr);
    EXPECT_TRUE(loggedFault("Unable to construct a flow item from identifier: LicenseViewer"));
    EXPECT_FALSE(run.controller->originatingSideTripFlowItemKind());

    // This identifier names a real kind whose item cannot be built. Unlike the unknown identifier
    // above, the failure comes after the origin was recorded, so the current pane is unchanged but
    // the trip counts as begun.
    EXPECT_EQ(run.controller->navigateToSideTrip("License"), nullptr);
    EXPECT_TRUE(loggedFault("Unable to go on side trip, cannot create flow item"));
    EXPECT_EQ(run.controller->originatingSideTripFlowItemKind(), K::Country);  // stays recorded
    EXPECT_EQ(run.current(), K::Country);

    // Refused because of the origin left by the failed trip. Until returnFromSideTrip clears it,
    // no other trip can start, even to a kind that can be built.
    EXPECT_EQ(run.controller->navigateToSideTrip("WiFi"), nullptr);
    EXPECT_TRUE(loggedFault("Trying to go on a side trip when already on one"));

    run.controller->returnFromSideTrip();
    EXPECT_FALSE(run.controller->originatingSideTripFlowItemKind());
    EXPECT_NE(run.controller->navigateToSideTrip("WiFi"), nullptr);
    EXPECT_EQ(run.current(), K::WiFi);
    run.controller->returnFromSideTrip();
    EXPECT_EQ(run.current(), K::Country);
    run.controller->returnFromSideTrip();  // nothing recorded: nothing changes
    EXPECT_EQ(run.current(), K::Country);
}

// MARK: - The end of the flow

TEST_F(FlowControllerTest, ForwardFromWareportEndsAtOnce) {
    // Reason 14 makes Wareport the first pane directly, so the end of the flow is tested without
    // walking through the kinds before it.
    run.appDelegate.answers.set("additionalInfo", platform::Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}}));
    run.start(P::MiniDrummet, S::None);
    run.prepare();
    ASSERT_EQ(run.current(), K::Wareport);
    EXPECT_EQ(run.forward(), nullptr);
    EXPECT_TRUE(logged("No further flow items to show"));
    EXPECT_EQ(run.current(), K::Wareport);
    // The forward call itself starts the closing work; the test makes no separate call for it. The
    // whole journal is compared, so both the order of the four steps and their running once are
    // fixed.
    EXPECT_EQ(run.world.journal().events(),
              (std::vector<std::string>{"prepareToExit", "prelogin tasks", "pretermination tasks", "readyToExit"}));
}

}  // namespace
