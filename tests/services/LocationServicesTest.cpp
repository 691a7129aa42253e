// Location services: when the item runs (setup type, the locale's region),
// what passing it over switches, what each way of leaving the pane switches
// and records, the opt-out question (once, not under auto-advance), and the
// information sheet with its two help pages.

#include "services/location/CoreLocationInfoSheetController.h"
#include "services/location/EnableCoreLocationController.h"
#include "services/location/LocationServicesFlowItem.h"

#include "flow/state/HXPerUserState.h"
#include "platform/foundation/StringTable.h"
#include "platform/onlineservices/HelpWebContentController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "ServicesPaneResources.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using Reason = FlowItemSkipReason;
using Lines = std::vector<std::string>;

namespace {

// These are the lines the fake services and the fake date and time log, with the argument as 0 or
// 1. The tests compare whole logs against them, so an extra or repeated switch fails as well as a
// missing one.
constexpr const char* kOff = "setCoreLocationEnabled 0";
constexpr const char* kOn = "setCoreLocationEnabled 1";
constexpr const char* kZoneOff = "setAutomaticTimeZoneEnabled 0";
constexpr const char* kZoneOn = "setAutomaticTimeZoneEnabled 1";

TEST(LocationServicesFlowItem, RunsWhereTheCountryAllowsItAtFirstBootOrAfterASessionChange) {
    struct Case {
        HXPrimaryType primary;
        HXSecondaryType secondary;
        std::optional<std::string> region;
        bool runs;
        const char* line;  // the log line of a NO
    };
    const char* kCountry = "Skipping location services because it is not allowed in this country";
    const char* kPerUser = "Skipping location services because we are in non-first user minidrummet";
    // An unknown region counts as allowed, while KR is refused under both setup types that could
    // run. The last case has an allowed region and is still refused, for its setup type, and must
    // log the per-user line instead of the country line.
    const Case cases[] = {
        {HXPrimaryType::Pelwick, HXSecondaryType::None, std::string("US"), true, nullptr},
        {HXPrimaryType::Pelwick, HXSecondaryType::None, std::nullopt, true, nullptr},
        {HXPrimaryType::Pelwick, HXSecondaryType::None, std::string("KR"), false, kCountry},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, std::string("FR"), true, nullptr},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, std::string("KR"), false, kCountry},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::None, std::string("US"), false, kPerUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.region) + " " + std::to_string(static_cast<int>(c.primary)) + "/" +
                     std::to_string(static_cast<int>(c.secondary)));
        // Made anew for each case, so a line logged by an earlier case cannot satisfy this one.
        platform::log::Capture capture;
        // Just the setup types and the region lookup are filled in, which is all the run rule
        // needs here. No neighbours or window are involved.
        LocationServicesFlowItem::Parts parts;
        parts.primaryType = c.primary;
        parts.secondaryType = c.secondary;
        parts.localeRegionCode = [&c] { return c.region; };
        LocationServicesFlowItem item(parts);
        // Collecting the answers in a list catches a reply that never comes or comes twice, which
        // a single bool would hide.
        std::vector<bool> answers;
        item.needsToRun([&](bool runs) { answers.push_back(runs); });
        EXPECT_EQ(answers, std::vector<bool>{c.runs});
        if (c.line) {
            EXPECT_TRUE(capture.contains(c.line));
        }
    }
}

TEST(LocationServicesFlowItem, PassingTheKindOverSwitchesLocationOffOnlyAtFirstBootOrAfterASessionChange) {
    struct Case {
        Reason reason;
        HXPrimaryType primary;
        HXSecondaryType secondary;
        bool switchesOff;
    };
    // Two things must hold together for the switch: the reason is none or cloudConfig, and the
    // setup is Pelwick with None or MiniDrummet after a session change. FLO fails on the setup
    // with a fitting reason, and express fails on the reason with a fitting setup.
    const Case cases[] = {
        {Reason::none, HXPrimaryType::Pelwick, HXSecondaryType::None, true},
        {Reason::cloudConfig, HXPrimaryType::Pelwick, HXSecondaryType::None, true},
        {Reason::none, HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, true},
        {Reason::cloudConfig, HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, true},
        {Reason::none, HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, false},
        {Reason::express, HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, false},
        {Reason::drummetPrimaryType, HXPrimaryType::MigrationDrummet, HXSecondaryType::None, false},
        {Reason::drummetSecondaryType, HXPrimaryType::Pelwick, HXSecondaryType::ResumeDrummet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}/{}", c.reason, static_cast<int>(c.primary), static_cast<int>(c.secondary)));
        platform::log::Capture capture;
        // Fresh fakes for each case, so the logs compared below hold this case's calls alone.
        auto neighbours = testing_support::FakeNeighbours::all();
        auto state = neighbours.makeState(c.primary, c.secondary);
        // Called on the descriptor with the state, without building an item: a kind that is passed
        // over still has to leave the settings in a known position.
        LocationServicesFlowItem::descriptor().flowItemSkipped(c.reason, *state);
        const Lines expected = c.switchesOff ? Lines{kOff} : Lines{};
        // For the cases that must not switch, the expected log is empty, so no call at all may
        // reach the services. Location and the automatic time zone go together, in both
        // directions.
        EXPECT_EQ(neighbours.services->calls.lines(), expected);
        EXPECT_EQ(neighbours.dateAndTime->calls.lines(), c.switchesOff ? Lines{kZoneOff} : Lines{});
        EXPECT_EQ(capture.contains("Setting location settings because location was skipped"), c.switchesOff);
    }
}

// One run of the pane, headless in the setup window.
struct LocationRun {
    // A plain struct and not a fixture, so a test that loops over cases can build a fresh run,
    // with its own window and logs, for each one. The harness is built before this body and
    // already has the root the pages are copied into.
    LocationRun() {
        copyServicesPaneResources(harness.root.path(), {"help", "privacy"});
    }

    bool showPane() {
        return harness.show(LocationServicesFlowItem::descriptor()) &&
               harness.waitForIdlePane(EnableCoreLocationController::kIdentifier);
    }
    std::shared_ptr<EnableCoreLocationController> pane() {
        return std::dynamic_pointer_cast<EnableCoreLocationController>(harness.pane());
    }
    // The question is recognised by its decline button, which is on screen only while the question
    // is.
    bool questionShown() { return harness.driver.exists(EnableCoreLocationController::kDontUseButton); }
    // What was switched, location first, then the time zone.
    Lines switches() {
        // The two fakes keep separate logs, so the joined order is fixed by this method and says
        // nothing about which switch was made first.
        Lines all = harness.neighbours.services->calls.lines();
        for (const auto& line : harness.neighbours.dateAndTime->calls.lines()) all.push_back(line);
        return all;
    }
    bool analyticsHas(const std::string& line) { return harness.neighbours.analytics->calls.contains(line); }

    PaneHarness harness;
};

TEST(LocationPane, ContinueWithTheBoxOffAsksOnceAndEachAnswerGoesOn) {
    struct Case {
        const char* answer;
        Lines switched;
        const char* analytics;
    };
    // The answer given to the question decides, not the box: accepting switches both on and is
    // noted as opted in although the box stays off.
    const Case cases[] = {
        {EnableCoreLocationController::kDontUseButton, {kOff, kZoneOff}, "optedInToFeature 0 core_location"},
        {EnableCoreLocationController::kUseButton, {kOn, kZoneOn}, "optedInToFeature 1 core_location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        LocationRun run;
        ASSERT_TRUE(run.showPane());
        EXPECT_EQ(run.harness.driver.text("OnboardingTitle"), "Enable Location Services");
        EXPECT_EQ(run.pane()->templateView()->privacyLinkIdentifiers(),
                  Lines{"corvane.onboarding.locationservices"});
        ASSERT_TRUE(run.harness.press(PaneHarness::kContinueButton));
        // The question comes up after the press is handled, so the test pumps events until it is
        // there. Nothing may have completed by then, because Continue is held back until the
        // question is answered.
        ASSERT_TRUE(run.harness.pumpUntil([&] { return run.questionShown(); }));
        EXPECT_EQ(run.harness.completions(), 0u);
        ASSERT_TRUE(run.harness.press(c.answer));
        ASSERT_TRUE(run.harness.waitForCompletions(1));
        EXPECT_EQ(run.harness.completion(), Action::Forward);
        EXPECT_EQ(run.switches(), c.switched);
        EXPECT_TRUE(run.analyticsHas(c.analytics));
        // The box was left as it was.
        EXPECT_EQ(run.harness.driver.find<platform::ui::Button>(EnableCoreLocationController::kCheckbox)->state(),
                  platform::ui::ControlState::Off);

        // Coming back, Continue moves on without asking again.
        bool allowed = false;
        // Asks the pane directly whether it may go forward, as Continue would. The box is still
        // off, so it is the earlier answer that keeps the question from coming up again, and the
        // handler has to be called before this returns.
        run.pane()->forwardPaneWithHandler([&](ViewNavigating&, bool ok) { allowed = ok; });
        EXPECT_TRUE(allowed);
        EXPECT_FALSE(run.questionShown());
    }
}

TEST(LocationPane, TheBoxOnOrAutoAdvanceGoOnWithoutTheQuestion) {
    struct Case {
        const char* name;
        bool checked;
        bool autoAdvance;
        Lines switched;
    };
    // With auto-advance nobody is there to answer, so the box is taken as it stands: off switches
    // both off without a question, on switches both on.
    const Case cases[] = {
        {"box on", true, false, {kOn, kZoneOn}},
        {"auto-advance, box off", false, true, {kOff, kZoneOff}},
        {"auto-advance, box on", true, true, {kOn, kZoneOn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationRun run;
        // Set before the pane is shown, so the pane is under auto-advance from the start.
        run.harness.neighbours.autoAdvance->active = c.autoAdvance;
        ASSERT_TRUE(run.showPane());
        EXPECT_EQ(run.pane()->shouldAutoAdvance(), c.autoAdvance);
        // The box starts off, so one press turns it on. The check after it confirms that the pane
        // reads the new state before Continue is pressed.
        if (c.checked) {
            ASSERT_TRUE(run.harness.press(EnableCoreLocationController::kCheckbox));
        }
        EXPECT_EQ(run.pane()->enableCoreLocation(), c.checked);
        ASSERT_TRUE(run.harness.press(PaneHarness::kContinueButton));
        ASSERT_TRUE(run.harness.waitForCompletions(1));
        // Checked after the completion has arrived, so a question that was holding things up would
        // already have made the wait above fail.
        EXPECT_FALSE(run.questionShown());
        EXPECT_EQ(run.switches(), c.switched);
    }
}

TEST(LocationPane, LeavingAnyOtherWaySwitchesBothOffWithoutAnalytics) {
    for (Navigation navigation : {Navigation::Back, Navigation::Alternate, Navigation::Cancel}) {
        SCOPED_TRACE(static_cast<int>(navigation));
        auto neighbours = testing_support::FakeNeighbours::all();
        auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        // The item is built straight from the state, with no pane shown, so what gets switched
        // depends on the navigation alone and not on a box or an answer.
        LocationServicesFlowItem item(LocationServicesFlowItem::partsOf(*state));
        std::vector<Action> actions;
        item.flowItemCompleted(navigation, [&](Action action) { actions.push_back(action); });
        // The item adds its switches but does not change where the flow goes: the action is the
        // default one for that navigation, given once.
        EXPECT_EQ(actions, std::vector<Action>{defaultFlowCompletionAction(navigation)});
        EXPECT_EQ(neighbours.services->calls.lines(), Lines{kOff});
        EXPECT_EQ(neighbours.dateAndTime->calls.lines(), Lines{kZoneOff});
        // Leaving this way switches location off without counting as a choice, so no opt-out is
        // noted, unlike declining the question.
        EXPECT_FALSE(neighbours.analytics->calls.contains("optedInToFeature 0 core_location"));
    }
}

TEST(LocationPane, ThePrivacyLinkShowsTheLocationStatement) {
    LocationRun run;
    ASSERT_TRUE(run.showPane());
    ASSERT_TRUE(run.harness.press("OnboardingPrivacyLink"));
    // The statement's sheet is not expected on the press itself, so the test pumps until its text
    // exists before reading it.
    ASSERT_TRUE(run.harness.pumpUntil([&] { return run.harness.driver.exists("OnboardingPrivacyText"); }));
    EXPECT_NE(run.harness.driver.text("OnboardingPrivacyText").find("Location Services"), std::string::npos);
    ASSERT_TRUE(run.harness.driver.sendKey(platform::ui::Key::Escape));
    run.harness.driver.runUntilIdle();
    EXPECT_FALSE(run.harness.driver.exists("OnboardingPrivacyText"));
}

TEST(CoreLocationInfoSheet, ShowsTheHelpPageThenItsPrivacyPageAndTellsItsDelegateWhenItEnds) {
    LocationRun run;
    ASSERT_TRUE(run.showPane());
    int ended = 0;
    // Counts how often the sheet reports its end. The total is checked after Escape, where exactly
    // one is expected, so moving from the help page to the privacy page must not count as an end.
    auto sheet = std::make_shared<CoreLocationInfoSheetController>([&](CoreLocationInfoSheetController&) { ++ended; });
    sheet->showForWindow(*run.harness.controller->window());
    // Loading finishes later than showing, so right after the call the page is not in yet. The web
    // view is read only after the wait below.
    EXPECT_FALSE(sheet->didLoad());
    ASSERT_TRUE(run.harness.pumpUntil([&] { return sheet->didLoad(); }));
    ASSERT_TRUE(sheet->webViewVC());
    EXPECT_NE(sheet->webViewVC()->textView()->string().find("About Location Services"), std::string::npos);
    EXPECT_FALSE(sheet->aboutPrivacyButton()->hidden());

    ASSERT_TRUE(run.harness.press(CoreLocationInfoSheetController::kPrivacyIdentifier));
    // The press changes the sheet's state at once: the privacy page is marked as shown, didLoad
    // goes back to false for the new page, and the button hides before that page has arrived.
    EXPECT_TRUE(sheet->showingPrivacyInfo());
    EXPECT_FALSE(sheet->didLoad());
    EXPECT_TRUE(sheet->aboutPrivacyButton()->hidden());
    ASSERT_TRUE(run.harness.pumpUntil([&] { return sheet->didLoad(); }));
    ASSERT_TRUE(sheet->privacyWebViewVC());
    EXPECT_NE(sheet->privacyWebViewVC()->textView()->string().find("Your Privacy"), std::string::npos);
    // The first load made the button visible, so this checks that the second load does not bring
    // it back.
    EXPECT_TRUE(sheet->aboutPrivacyButton()->hidden()) << "the privacy page shows no privacy button";
    EXPECT_EQ(sheet->contentView()->subviews().size(), 1u) << "the help page was taken away";

    ASSERT_TRUE(run.harness.driver.sendKey(platform::ui::Key::Escape));
    run.harness.driver.runUntilIdle();
    EXPECT_EQ(ended, 1);
}

TEST(CoreLocationInfoSheet, WithoutAPageItLogsAndStaysEmpty) {
    LocationRun run;
    ASSERT_TRUE(run.showPane());
    // Removes the copy under this run's own root, not the source page. It is done after the pane
    // is up and before the sheet asks for the page.
    std::filesystem::remove(run.harness.root.path() / "resources/help/locationservices.html");
    auto sheet = std::make_shared<CoreLocationInfoSheetController>();
    sheet->showForWindow(*run.harness.controller->window());
    const std::string logged = "CoreLocationInfoSheet: could not create url request for 'locationservices' sheet: ";
    ASSERT_TRUE(run.harness.pumpUntil([&] {
        const auto texts = run.harness.capture.texts();
        // A search from position 0 that must match at 0 is a prefix test. What follows the colon
        // is the error's own text and is left open.
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(logged, 0) == 0; });
    }));
    // Lets pending work finish first, so that a page arriving late would show up in the checks
    // below that nothing was loaded.
    run.harness.drain();
    EXPECT_FALSE(sheet->didLoad());
    EXPECT_TRUE(sheet->contentView()->subviews().empty());
    EXPECT_TRUE(sheet->aboutPrivacyButton()->hidden());
    // Closing has to work with no page loaded and no end callback given. Nothing is expected after
    // it beyond returning normally.
    sheet->OKClicked();
}

}  // namespace
