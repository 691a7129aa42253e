// The appearance step in the real setup window over fake neighbours: the
// three choices follow the theme, a choice changes the running application's
// appearance at once, and the item records and applies the choice.

#include "legal/appearance/AppearanceFlowItem.h"
#include "legal/appearance/HXAppearanceViewController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/Button.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::appearance::InterfaceTheme;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Pane = HXAppearanceViewController;

class AppearancePaneTest : public ::testing::Test {
protected:
    AppearancePaneTest() { HXPerUserState::resetCurrentPerUserStateForTesting(); }
    ~AppearancePaneTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    bool showPane(HXPrimaryType primary = HXPrimaryType::MiniDrummet) {
        return harness.show(AppearanceFlowItem::descriptor(), {primary, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(Pane::kIdentifier);
    }
    // Which choices are enabled: the one that is on is not.
    std::string enabled() {
        std::string found;
        for (const char* id : {Pane::kLightButton, Pane::kDarkButton, Pane::kAutoButton})
            found += harness.driver.isEnabled(id) ? "1" : "0";
        return found;
    }
    void finishTransition() {
        harness.driver.advance(300ms);
        harness.settle();
    }

    PaneHarness harness;
};

TEST_F(AppearancePaneTest, ChoosingDarkTurnsTheApplicationDark) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(enabled(), "011") << "light is on";
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeAppearance());

    ASSERT_TRUE(harness.press(Pane::kDarkButton));
    EXPECT_EQ(enabled(), "000") << "no choice during the transition";
    EXPECT_FALSE(harness.driver.isEnabled(Pane::kLightButton));
    finishTransition();
    EXPECT_EQ(InterfaceTheme::theme(), InterfaceTheme::kDark);
    EXPECT_EQ(harness.driver.app().appearance(), platform::ui::Appearance::Dark);
    EXPECT_EQ(enabled(), "101");

    ASSERT_TRUE(harness.press(Pane::kAutoButton));
    harness.driver.advance(20ms);
    harness.settle();
    EXPECT_TRUE(InterfaceTheme::switchesAutomatically());
    EXPECT_EQ(enabled(), "110");
}

TEST_F(AppearancePaneTest, ASecondClickDuringATransitionIsIgnored) {
    ASSERT_TRUE(showPane());
    auto pane = std::dynamic_pointer_cast<Pane>(harness.pane());
    ASSERT_TRUE(pane);
    pane->goToDark();
    pane->goToLight();
    EXPECT_TRUE(pane->transitioning());
    finishTransition();
    EXPECT_EQ(InterfaceTheme::theme(), InterfaceTheme::kDark) << "the light click came during the dark transition";
}

TEST_F(AppearancePaneTest, AThemeChangedElsewhereUpdatesTheChoices) {
    ASSERT_TRUE(showPane());
    InterfaceTheme::setTheme(InterfaceTheme::kDark);
    harness.settle();
    EXPECT_EQ(enabled(), "101");
    EXPECT_EQ(harness.driver.app().appearance(), platform::ui::Appearance::Dark);
}

TEST_F(AppearancePaneTest, TheStepRunsOncePerPerson) {
    HXPerUserState::currentPerUserState().setDidSeeAppearance(true);
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(AppearanceFlowItem::descriptor());
    ASSERT_TRUE(harness.start(registry, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}, false));
    EXPECT_TRUE(harness.pumpUntil(
        [&] { return harness.capture.contains("Skipping appearance because it has already been seen"); }));
    EXPECT_EQ(harness.current(), "");
}

TEST_F(AppearancePaneTest, ThePerUserRunSendsNothingOnNextAndBackClearsTheRecord) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_EQ(harness.neighbours.userAgent->calls.countOperation("setAppearanceLight"), 0u);
    EXPECT_EQ(harness.neighbours.analytics->calls.countOperation("optedInToFeatureWithDetails"), 0u);

    auto item = AppearanceFlowItem(HXPerUserState::currentPerUserState(), harness.neighbours.userAgent,
                                   HXPrimaryType::MiniDrummet, nullptr, nullptr);
    std::optional<Action> back;
    item.flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action a) { back = a; });
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeeAppearance());
}

// The first-boot completion, on the item itself: no first-boot run shows the
// pane (it has no user yet), so the item is made with its neighbours here.
TEST_F(AppearancePaneTest, TheFirstBootCompletionAppliesAndReportsTheChoice) {
    struct Case {
        int theme;  // the pane's choice
        const char* agentCall;
        const char* choice;
        std::optional<std::string> express;
        bool differs;
    };
    const Case cases[] = {
        {Pane::kLight, "setAppearanceLight 1", "light", std::string("Light"), false},
        {Pane::kDark, "setAppearanceLight 0", "dark", std::string("Light"), true},
        {Pane::kAuto, "setAppearanceAutoEnabledWithCompletionBlock", "auto", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        auto agent = std::make_shared<fakes::FakeUserAgent>();
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        auto express = std::make_shared<fakes::FakeExpressSetupManager>();
        express->expressFeatures = {ExpressSetupFeature::Appearance};
        express->answers.set("appearanceModeAsString", c.express);
        AppearanceFlowItem item(HXPerUserState::currentPerUserState(), agent, HXPrimaryType::Pelwick, analytics, express);
        auto pane = std::dynamic_pointer_cast<Pane>(item.viewController());
        InterfaceTheme::setSwitchesAutomatically(c.theme == Pane::kAuto, false);
        InterfaceTheme::setTheme(c.theme == Pane::kDark ? InterfaceTheme::kDark : InterfaceTheme::kLight, false);
        pane->willBecomeVisible();

        std::optional<Action> action;
        item.flowItemCompleted(PelwickWindowControllerNavigationType::Next, [&](Action a) { action = a; });
        ASSERT_TRUE(harness.pumpUntil([&] { return action.has_value(); }));
        EXPECT_EQ(action, Action::Forward);
        EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeAppearance());
        EXPECT_TRUE(agent->calls.contains(c.agentCall)) << c.agentCall;
        EXPECT_TRUE(analytics->calls.contains(std::string("optedInToFeatureWithDetails Appearance ") + c.choice));
        EXPECT_EQ(analytics->calls.countOperation("settingDiffersForFeatureStrings"), c.differs ? 1u : 0u);
    }
}

}  // namespace
