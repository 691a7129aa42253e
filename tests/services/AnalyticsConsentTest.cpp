// The analytics consent pane in its four modes, the device-and-app analytics
// item that chooses the mode and hands the choices to the services manager,
// and the cloud analytics item that writes its choice through the agent.

#include "services/consent/AnalyticsViewController.h"
#include "services/consent/CirrantDiagnosticsFlowItem.h"
#include "services/consent/DiagnosticsAndUsageFlowItem.h"

#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCirrantUtilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Mode = AnalyticsViewControllerMode;
using Kind = AnalyticsCheckboxButton::ButtonKind;
using Lines = std::vector<std::string>;
using platform::ui::ControlState;

namespace {

// The getters answer in three states. These helpers keep an answer of false apart from no answer
// at all, which a plain bool could not do.
std::optional<bool> no() { return false; }
std::optional<bool> yes() { return true; }
constexpr std::optional<bool> absent = std::nullopt;

// Returns a pointer owned by the pane, or null when the mode of the pane does not show that box;
// callers must check before using it.
AnalyticsCheckboxButton* box(AnalyticsViewController& pane, Kind kind) {
    for (const auto& button : pane.buttons())
        if (button->kind == kind) return button.get();
    return nullptr;
}

// A missing box counts as unchecked, so a test that needs the box to exist has to assert that
// separately.
bool checked(const AnalyticsCheckboxButton* button) { return button && button->state.get() == ControlState::On; }

// Goes through the modes and compares the getters with the boxes on screen. A getter without an
// answer means the pane does not decide that choice, which is not the same as a choice of false.
TEST(AnalyticsViewController, EachModeShowsItsBoxesInTheirInitialStatesAndAnswersOnlyItsGetters) {
    struct Case {
        const char* name;
        Mode mode;
        bool corvane, thirdParty;
        std::vector<Kind> boxes;
        std::optional<bool> corvaneGetter, thirdPartyGetter, cirrantGetter;
        bool thirdPartyBoxEnabled;
        Lines privacy;
    };
    const Lines devicePrivacy{"corvane.onboarding.analyticsdevice", "corvane.onboarding.analyticsapp"};
    // In the first row the app box is disabled because device analytics are off; in the second
    // both are on and it is enabled. App analytics alone ignore the device value and leave its
    // getter empty. The seed row has no boxes but still answers both device and app getters. The
    // cloud row is given false twice and nevertheless starts on, so those two arguments do not set
    // its box.
    const Case cases[] = {
        {"combined, both off", Mode::corvaneAndThirdParty, false, false,
         {Kind::corvaneAnalytics, Kind::thirdPartyAnalytics}, no(), no(), absent, false, devicePrivacy},
        {"combined, device on", Mode::corvaneAndThirdParty, true, true,
         {Kind::corvaneAnalytics, Kind::thirdPartyAnalytics}, yes(), yes(), absent, true, devicePrivacy},
        {"app analytics only", Mode::thirdPartyOnly, false, true, {Kind::thirdPartyAnalytics}, absent, yes(), absent,
         true, devicePrivacy},
        {"seed", Mode::seed, true, false, {}, yes(), no(), absent, false, devicePrivacy},
        {"cloud, starts on", Mode::cirrant, false, false, {Kind::cirrantAnalytics}, absent, absent, yes(), false,
         Lines{"corvane.onboarding.analyticscirrant"}},
    };
    for (const Case& c : cases) {
        auto pane = std::make_shared<AnalyticsViewController>(c.mode, c.corvane, c.thirdParty);
        // The boxes are compared after this call because it brings them in line with the stored
        // choices.
        pane->willBecomeVisible();
        std::vector<Kind> kinds;
        for (const auto& button : pane->buttons()) kinds.push_back(*button->kind);
        // Compares kinds and order together, so an extra box or a swapped pair fails as well.
        EXPECT_EQ(kinds, c.boxes) << c.name;
        EXPECT_EQ(pane->identifier(), "DiagnosticsAndUsage") << c.name;
        EXPECT_EQ(pane->corvaneAnalyticsEnabled(), c.corvaneGetter) << c.name;
        EXPECT_EQ(pane->thirdPartyAnalyticsEnabled(), c.thirdPartyGetter) << c.name;
        EXPECT_EQ(pane->cirrantAnalyticsEnabled(), c.cirrantGetter) << c.name;
        EXPECT_EQ(pane->templateView()->privacyLinkIdentifiers(), c.privacy) << c.name;
        for (const auto& button : pane->buttons()) {
            // Picks the getter that belongs to the kind of the box, so that what the user sees and
            // what the pane would hand over are held to the same value.
            const auto expected = *button->kind == Kind::corvaneAnalytics      ? c.corvaneGetter
                                  : *button->kind == Kind::thirdPartyAnalytics ? c.thirdPartyGetter
                                                                               : c.cirrantGetter;
            EXPECT_EQ(checked(button.get()), expected.value_or(false)) << c.name;
        }
        // Only the combined and app-only modes have this box; for the other rows the expected
        // enabled value is not looked at.
        if (auto* thirdParty = box(*pane, Kind::thirdPartyAnalytics)) {
            EXPECT_EQ(thirdParty->enabled.get(), c.thirdPartyBoxEnabled) << c.name;
        }
    }
}

// Follows one pane through clicks to check the dependency: app analytics can be on only while
// device analytics are on.
TEST(AnalyticsViewController, AppAnalyticsFollowDeviceAnalytics) {
    auto pane = std::make_shared<AnalyticsViewController>(Mode::corvaneAndThirdParty, false, false);
    pane->willBecomeVisible();
    auto* device = box(*pane, Kind::corvaneAnalytics);
    auto* app = box(*pane, Kind::thirdPartyAnalytics);
    // Both pointers are used without further checks below, so the test has to stop here if a box
    // is missing.
    ASSERT_TRUE(device && app);
    // A click on a disabled box reports false and changes nothing, which is why the app box is
    // still unchecked after device analytics are enabled.
    EXPECT_FALSE(app->performClick()) << "disabled while device analytics are off";

    // Checking device analytics enables app analytics, still unchecked.
    ASSERT_TRUE(device->performClick());
    EXPECT_TRUE(app->enabled.get());
    EXPECT_FALSE(checked(app));
    ASSERT_TRUE(app->performClick());
    EXPECT_EQ(pane->thirdPartyAnalyticsEnabled(), yes());

    // Turning device analytics off turns app analytics off with it.
    ASSERT_TRUE(device->performClick());
    EXPECT_EQ(pane->corvaneAnalyticsEnabled(), no());
    // The app choice itself is withdrawn, not just its box, so the getter cannot go on answering
    // true behind a disabled box.
    EXPECT_EQ(pane->thirdPartyAnalyticsEnabled(), no());
    EXPECT_FALSE(checked(app));
    EXPECT_FALSE(app->enabled.get());

    // The stored choices are the truth when the pane shows again.
    device->state.set(ControlState::On);
    // Setting the state directly bypasses the click, so the stored choice is still off from the
    // step before. Showing the pane again overwrites the box with that choice.
    pane->willBecomeVisible();
    EXPECT_FALSE(checked(device));
}

// Runs the flow items against fake neighbours. The constructor sets up an administrator with
// internet access who is signed in to the cloud; a test changes only the answers it is about,
// before it makes the state or item that reads them.
class AnalyticsItems : public ::testing::Test {
protected:
    AnalyticsItems() {
        // The eligibility caches and the per-user state outlive a single test, so an answer left
        // by the test before could otherwise decide whether an item runs.
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The factory captures the fixture and reads the member when it is called, so every state
        // made in a test gets the same utilities object whose answers the test sets.
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& f) {
            f.cirrantUtilities = [this] { return utilities; };
        };
        harness.neighbours.userAgent->answers.set("userIsAdmin", true);
        harness.neighbours.networking->answers.set("internetIsReachable", true);
        utilities->answers.set("targetUserSignedIntoCirrant", true);
    }
    fakes::FakeServicesManager& services() { return *harness.neighbours.services; }
    // Dereferences the neighbour pointer, so it must not be called once a test has set the user
    // agent to null.
    fakes::FakeUserAgent& agent() { return *harness.neighbours.userAgent; }
    // The full list serves for exact comparison and as the text of a failure message; the check
    // below looks for a single line.
    Lines analyticsCalls() { return harness.neighbours.analytics->calls.lines(); }
    bool analyticsRecorded(const std::string& line) { return harness.neighbours.analytics->calls.contains(line); }

    // Declared before the harness and so destroyed after it, because the harness holds a factory
    // that reads this member.
    std::shared_ptr<fakes::FakeCirrantUtilities> utilities = std::make_shared<fakes::FakeCirrantUtilities>();
    PaneHarness harness;
};

// Makes an item from each combination of answers and checks the mode, the starting choices and the
// log line that names the decision.
TEST_F(AnalyticsItems, TheDeviceAnalyticsModeFollowsTheMachinesSettings) {
    struct Case {
        const char* name;
        HXSecondaryType secondary;
        bool seed, corvaneOn, thirdPartySet, thirdPartyOn;
        Mode mode;
        std::optional<bool> corvane, thirdParty;
        const char* line;
    };
    const auto resumed = HXSecondaryType::ResumePostUserSessionChange;
    // The initial user starts with app analytics off even where the machine has them on. A seed
    // build with submission on shows app analytics alone if the app value was never set, and then
    // the stored true is ignored: set false and on true give a default of false. With submission
    // off the stored app value of true also becomes false, since app analytics cannot be on
    // without device analytics.
    const Case cases[] = {
        {"initial user, seed", resumed, true, false, false, false, Mode::seed, yes(), no(),
         "Showing seed analytics for initial user"},
        {"initial user", resumed, false, true, true, true, Mode::corvaneAndThirdParty, yes(), no(),
         "Showing non-seed analytics for initial user"},
        {"seed, submission off", HXSecondaryType::None, true, false, false, false, Mode::seed, yes(), no(),
         "Showing seed analytics with third party value: false"},
        {"seed, app data set on", HXSecondaryType::FLO, true, true, true, true, Mode::seed, yes(), yes(),
         "Showing seed analytics with third party value: true"},
        {"seed, submission on, app data never set", HXSecondaryType::None, true, true, false, true,
         Mode::thirdPartyOnly, absent, no(), "Showing third party analytics with default value of: false"},
        {"submission on", HXSecondaryType::FLO, false, true, true, true, Mode::thirdPartyOnly, absent, yes(),
         "Showing third party analytics with default value of: true"},
        {"submission off", HXSecondaryType::None, false, false, true, true, Mode::corvaneAndThirdParty, no(), no(),
         "Showing combined analytics"},
    };
    for (const Case& c : cases) {
        // The fake services manager is shared by all rows, so each row sets all four answers; one
        // left out would carry over from the row before.
        services().answers.set("isSeedBuild", c.seed);
        services().answers.set("corvaneDiagnosticsCurrentlyEnabled", c.corvaneOn);
        services().answers.set("thirdPartyDiagnosticsCurrentlySet", c.thirdPartySet);
        services().answers.set("thirdPartyDiagnosticsCurrentlyEnabled", c.thirdPartyOn);
        // Earlier rows log similar lines; without clearing, a row could pass on a line it did not
        // write.
        harness.capture.clear();
        auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, c.secondary);
        // The descriptor makes a general flow item; the cast is needed to reach its analytics pane
        // and also proves the concrete type.
        auto item = std::dynamic_pointer_cast<DiagnosticsAndUsageFlowItem>(DiagnosticsAndUsageFlowItem::descriptor().make(state));
        ASSERT_TRUE(item) << c.name;
        auto pane = item->analyticsViewController();
        // Both accessors must give the same object, otherwise choices made in the pane on screen
        // would not be the ones the item reads.
        EXPECT_EQ(pane, item->viewController()) << c.name;
        EXPECT_EQ(pane->mode(), c.mode) << c.name;
        EXPECT_EQ(pane->corvaneAnalyticsEnabled(), c.corvane) << c.name;
        EXPECT_EQ(pane->thirdPartyAnalyticsEnabled(), c.thirdParty) << c.name;
        EXPECT_TRUE(harness.capture.contains(c.line)) << c.name;
    }
}

// Takes the pane through the whole flow for Continue, then calls a new item directly for Back.
TEST_F(AnalyticsItems, ContinueHandsTheChoicesToTheServicesManagerAndBackWithdrawsThem) {
    ASSERT_TRUE(harness.show(DiagnosticsAndUsageFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}));
    ASSERT_TRUE(harness.waitForIdlePane(AnalyticsViewController::kIdentifier));
    // The device box starts unchecked, so one press turns it on. The app box is left alone, which
    // is why the calls below carry 1 for device and 0 for app analytics.
    ASSERT_TRUE(harness.press(AnalyticsViewController::kCorvaneAnalyticsBox));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // The exact list also fixes the order: both choices are handed over first, and the flag that
    // says they should be applied comes last.
    EXPECT_EQ(services().calls.lines(), (Lines{"setSendDiagnosticsToCorvane 1", "setSendThirdPartyDiagnosticsToCorvane 0",
                                               "setShouldSetSendDiagnosticsToCorvane 1"}));
    EXPECT_TRUE(analyticsRecorded("optedInToFeature 1 corvane_data_submit")) << testing::PrintToString(analyticsCalls());
    // A declined choice is recorded too, with 0, as long as the pane offered it.
    EXPECT_TRUE(analyticsRecorded("optedInToFeature 0 third_party_data_submit"));
    // Completing the pane notes the product version in the per-user state, which was empty after
    // the reset in the fixture.
    EXPECT_TRUE(HXPerUserState::currentPerUserState().lastSeenDiagnosticsProductVersion().has_value());
    EXPECT_TRUE(harness.capture.contains("Corvane analytics enabled: true"));

    // Drops the calls made by Continue so that the exact comparison below sees those of Back
    // alone.
    services().calls.clear();
    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    auto item = DiagnosticsAndUsageFlowItem::descriptor().make(state);
    std::optional<Action> back;
    // The answer is checked right after the call with no run loop in between, so Back has to
    // complete synchronously.
    item->flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action action) { back = action; });
    EXPECT_EQ(back, Action::Back);
    // Back sends the same three calls with 0, so that choices from an earlier Continue are not
    // applied after the user has returned.
    EXPECT_EQ(services().calls.lines(), (Lines{"setSendDiagnosticsToCorvane 0", "setSendThirdPartyDiagnosticsToCorvane 0",
                                               "setShouldSetSendDiagnosticsToCorvane 0"}));
}

// App analytics alone are offered because automatic submission is on: the
// write that goes with the choice keeps automatic submission on.
TEST_F(AnalyticsItems, AppAnalyticsAloneKeepAutomaticSubmissionAsItIs) {
    // Submission on together with an app value that is set and on selects the app-only mode with
    // its box checked, so the press below turns app analytics off.
    services().answers.set("corvaneDiagnosticsCurrentlyEnabled", true);
    services().answers.set("thirdPartyDiagnosticsCurrentlySet", true);
    services().answers.set("thirdPartyDiagnosticsCurrentlyEnabled", true);
    ASSERT_TRUE(harness.show(DiagnosticsAndUsageFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}));
    ASSERT_TRUE(harness.waitForIdlePane(AnalyticsViewController::kIdentifier));
    ASSERT_TRUE(harness.press(AnalyticsViewController::kThirdPartyAnalyticsBox));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // The device call carries 1 although the pane has no device box: the value comes from the
    // current setting. Sending 0 here would switch off submission that the user was not asked
    // about.
    EXPECT_EQ(services().calls.lines(), (Lines{"setSendDiagnosticsToCorvane 1", "setSendThirdPartyDiagnosticsToCorvane 0",
                                               "setShouldSetSendDiagnosticsToCorvane 1"}));
    // The device choice was not offered on this pane, so no opt-in is recorded for it; the app
    // choice is recorded as declined.
    EXPECT_FALSE(analyticsRecorded("optedInToFeature 1 corvane_data_submit"));
    EXPECT_TRUE(analyticsRecorded("optedInToFeature 0 third_party_data_submit"));
}

// Covers two different ways of leaving the pane out: an item that exists but answers that it need
// not run, and a descriptor that makes no item.
TEST_F(AnalyticsItems, ANonAdultNeverSeesTheDeviceAnalyticsPaneAndNoAgentMeansNoItem) {
    harness.neighbours.legal->answers.set("isUserAdult", false);
    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    auto item = DiagnosticsAndUsageFlowItem::descriptor().make(state);
    std::optional<bool> runs;
    // The answer is expected at once; an optional still empty afterwards would show that no answer
    // came.
    item->needsToRun([&](bool answer) { runs = answer; });
    EXPECT_EQ(runs, no());
    EXPECT_TRUE(harness.capture.contains("Skipping diagnostics and usage for non-adult user"));

    // The agent is removed before the new state is made, because the state takes its neighbours
    // from here.
    harness.neighbours.userAgent = nullptr;
    auto withoutAgent = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    EXPECT_FALSE(DiagnosticsAndUsageFlowItem::descriptor().make(withoutAgent));
    EXPECT_FALSE(CirrantDiagnosticsFlowItem::descriptor().make(withoutAgent));
}

// The cloud choice goes to the agent as soon as the pane completes, unlike the device choices,
// which are handed to the services manager to be applied.
TEST_F(AnalyticsItems, CloudAnalyticsAreWrittenThroughTheAgentAtOnce) {
    ASSERT_TRUE(harness.show(CirrantDiagnosticsFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}));
    ASSERT_TRUE(harness.waitForIdlePane(AnalyticsViewController::kIdentifier));
    // This answer stands for a write that succeeded, which the log line at the end depends on.
    agent().answers.set("setCirrantAnalyticsEnabled", true);
    // Continue without touching the box shares cloud analytics.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(agent().calls.contains("setCirrantAnalyticsEnabled 1"));
    EXPECT_TRUE(analyticsRecorded("optedInToFeature 1 cirrant_diagnostics_data_submit"));
    EXPECT_TRUE(harness.capture.contains("Successfully set CirrantDiagnosticsEnabled to true"));
}

TEST_F(AnalyticsItems, CloudAnalyticsOnASeedBuildOrSignedOut) {
    struct Case {
        const char* name;
        bool seed, signedIn;
        bool optInRecorded, agentAsked;
    };
    // The two conditions act on different steps. A seed build suppresses the opt-in record but not
    // the write, while being signed out suppresses the write but not the record.
    const Case cases[] = {
        {"seed build: no opt-in, still written", true, true, false, true},
        {"signed out: only the opt-in", false, false, true, false},
    };
    for (const Case& c : cases) {
        services().answers.set("isSeedBuild", c.seed);
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        // The neighbours are shared by both rows, so the calls of the first row must be cleared or
        // they would satisfy the checks of the second.
        harness.neighbours.analytics->calls.clear();
        agent().calls.clear();
        auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        auto item = CirrantDiagnosticsFlowItem::descriptor().make(state);
        std::optional<Action> action;
        // No pane was shown and no box touched, so the item hands over its starting choice, which
        // is on; hence the 1 in the calls below.
        item->flowItemCompleted(PelwickWindowControllerNavigationType::Next, [&](Action a) { action = a; });
        EXPECT_EQ(action, Action::Forward) << c.name;
        EXPECT_EQ(analyticsRecorded("optedInToFeature 1 cirrant_diagnostics_data_submit"), c.optInRecorded) << c.name;
        EXPECT_EQ(agent().calls.contains("setCirrantAnalyticsEnabled 1"), c.agentAsked) << c.name;
        // Back writes nothing and undoes nothing.
        agent().calls.clear();
        item->flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action a) { action = a; });
        EXPECT_EQ(action, Action::Back) << c.name;
        EXPECT_TRUE(agent().calls.lines().empty()) << c.name;
    }
}

// Checks that a silent agent delays the flow by no more than the reply bound and that the failed
// write does not stop the user from going on.
TEST_F(AnalyticsItems, AnAgentThatNeverAnswersFailsTheWriteAtItsBound) {
    ASSERT_TRUE(harness.show(CirrantDiagnosticsFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}));
    ASSERT_TRUE(harness.waitForIdlePane(AnalyticsViewController::kIdentifier));
    // Replies are held from here on, after the pane is idle, so anything asked of the agent while
    // showing it could still be answered.
    agent().holdReplies(true);
    // The cloud box starts on, so one press turns it off and the agent is asked to write 0.
    ASSERT_TRUE(harness.press(AnalyticsViewController::kCirrantAnalyticsBox));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // Waits until the request has reached the agent before moving the time, so that the advance
    // below counts against a wait that has begun.
    ASSERT_TRUE(harness.pumpUntil([&] { return agent().calls.contains("setCirrantAnalyticsEnabled 0"); }));
    // The request is out but unanswered, so the pane must not have completed yet.
    EXPECT_EQ(harness.completions(), 0u);
    // Moves the test time by exactly the reply bound, so the test does not spend that time for
    // real.
    harness.driver.advance(kHXReplyWait);
    ASSERT_TRUE(harness.waitForCompletions(1));
    // The result is Forward even though the write failed; the failure shows only in the log.
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(harness.capture.contains("Failed to set CirrantDiagnosticsEnabled to false"));
    // Lets the held reply go before the fixture and its fakes are destroyed.
    agent().releaseReplies();
}

}  // namespace
