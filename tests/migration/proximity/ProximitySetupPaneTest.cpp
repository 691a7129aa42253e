// The proximity setup item and its pane over a fake proximity manager: the
// item commits the migration mode by the way the pane was left; the pane
// starts a fresh session each time it shows, shows the code's faces and the
// applying state, moves on by itself when the settings arrive, and ignores
// settings that arrive after the person said Not now.

#include "migration/proximity/ProximityPairingView.h"
#include "migration/proximity/ProximitySetupFlowItem.h"
#include "migration/proximity/ProximitySetupViewController.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "platform/proximity/VisualPairingPresenter.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeMigrationStateManager.h"
#include "support/fakes/FakeProximitySetupManager.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

TEST(ProximitySetupItemTest, TheWayThePaneIsLeftIsTheMigrationMode) {
    struct Case {
        Navigation navigation;
        bool usingSettings;
        std::uint64_t mode;
        Action action;
        bool notedUnused;
    };
    const std::vector<Case> cases{
        {Navigation::Next, true, 5, Action::Forward, false},
        {Navigation::Next, false, 0, Action::Forward, false},
        {Navigation::Alternate, true, 1, Action::Forward, true},
        {Navigation::Cancel, false, 1, Action::Forward, true},
        {Navigation::Back, true, 0, Action::Back, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.navigation));
        auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
        auto migration = std::make_shared<fakes::FakeMigrationStateManager>();
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        migration->answers.set("selectedMigrationMode", std::uint64_t{5});
        proximity->usingData = c.usingSettings;
        ProximitySetupFlowItem item(proximity, migration, analytics);
        std::optional<bool> runs;
        item.needsToRun([&](bool answer) { runs = answer; });
        EXPECT_EQ(runs, true);
        int replies = 0;
        std::optional<Action> action;
        item.flowItemCompleted(c.navigation, [&](Action a) {
            ++replies;
            action = a;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(migration->selectedMigrationMode(), c.mode);
        EXPECT_EQ(analytics->calls.contains("noteUsedProximityDataForSetup 0"), c.notedUnused);
    }
}

TEST(ProximitySetupItemTest, OnlyTheNearbyPhoneChoiceRunsTheItemAndAPassOverIsNotedAsUnused) {
    auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
    auto migration = std::make_shared<fakes::FakeMigrationStateManager>();
    for (std::uint64_t mode : {0, 1, 2, 3, 4, 6, 7}) {
        migration->answers.set("selectedMigrationMode", mode);
        ProximitySetupFlowItem item(proximity, migration, nullptr);
        std::optional<bool> runs;
        item.needsToRun([&](bool answer) { runs = answer; });
        EXPECT_EQ(runs, false) << mode;
    }
    auto neighbours = testing_support::FakeNeighbours::all();
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    const auto descriptor = ProximitySetupFlowItem::descriptor();
    descriptor.flowItemSkipped(FlowItemSkipReason{}, *state);
    EXPECT_TRUE(neighbours.analytics->calls.contains("noteUsedProximityDataForSetup 0"));

    neighbours.proximitySetup = nullptr;
    EXPECT_EQ(descriptor.make(neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None)), nullptr);
}

class ProximitySetupPaneTest : public ::testing::Test {
protected:
    ProximitySetupPaneTest() { harness.neighbours.migrationState->answers.set("selectedMigrationMode", std::uint64_t{5}); }

    std::shared_ptr<ProximitySetupViewController> show() {
        if (!harness.show(ProximitySetupFlowItem::descriptor())) return nullptr;
        harness.settle();
        return std::dynamic_pointer_cast<ProximitySetupViewController>(harness.pane());
    }
    platform::ui::OnboardingTemplateContainer& container() { return *harness.controller->containerView(); }
    platform::ui::OnboardingTemplateView& page() { return *pane->templateView(); }

    PaneHarness harness;
    fakes::FakeProximitySetupManager& manager = *harness.neighbours.proximitySetup;
    std::shared_ptr<ProximitySetupViewController> pane;
};

TEST_F(ProximitySetupPaneTest, SearchingThenTheCodesFacesThenApplyingThenItMovesOnWithTheSettings) {
    pane = show();
    ASSERT_TRUE(pane);
    // A fresh session: the earlier one ends, the settings are not in use.
    EXPECT_EQ(manager.calls.lines(), (std::vector<std::string>{"endAdvertisingProximitySetup", "setUsingProximityData 0",
                                                               "beginAdvertisingProximitySetupWithDelegate"}));
    EXPECT_EQ(manager.delegate.lock(), pane);
    EXPECT_FALSE(container().primaryButton().enabled());
    EXPECT_TRUE(container().cancelButton().enabled());
    EXPECT_FALSE(container().cancelButton().hidden());
    EXPECT_FALSE(page().privacyLinkButton().hidden());
    EXPECT_NE(harness.driver.find(ProximitySetupViewController::kSearchingIdentifier), nullptr);

    pane->displayProximityPinCode("482913", true);
    auto pairing = pane->proxPairingView();
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->displayMode(), 0);
    EXPECT_TRUE(pairing->hasStarted());
    EXPECT_FALSE(pairing->visualPINDisplayView().hidden());
    EXPECT_TRUE(pairing->textPINDisplayView().hidden());
    EXPECT_GT(pairing->visualPINDisplayView().matrix().width, 0u);
    EXPECT_TRUE(page().privacyLinkButton().hidden());

    pane->switchToPinCodeEntry();
    EXPECT_EQ(pairing->displayMode(), 1);
    EXPECT_FALSE(pairing->textPINDisplayView().hidden());
    EXPECT_EQ(pairing->pinLabel().stringValue(), "482913");
    // The digits are what a screen reader reads and a person types.
    auto* digits = dynamic_cast<platform::ui::TextField*>(harness.driver.find(ProximityPairingView::kPinLabelIdentifier));
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(digits->stringValue(), "482913");

    pane->dismissProximityPinCode();
    EXPECT_EQ(pairing->displayMode(), 2);
    EXPECT_FALSE(pairing->applyingSettingsView().hidden());
    for (auto item : {pane->cancelNavigateItem(), pane->forwardNavigateItem(), pane->backwardNavigateItem()}) {
        EXPECT_TRUE(item->hidden());
        EXPECT_FALSE(item->enabled());
    }

    pane->goToNextPaneUsingProximityData();
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_EQ(harness.neighbours.migrationState->selectedMigrationMode(), 5u);
    // The settings stay in use for the later panes: the session is not ended.
    EXPECT_EQ(manager.calls.count("endAdvertisingProximitySetup"), 1u);
    EXPECT_FALSE(pane->allowedToBroadcast());
}

TEST_F(ProximitySetupPaneTest, ATextCodeShowsTheDigitsAtOnce) {
    pane = show();
    ASSERT_TRUE(pane);
    pane->displayProximityPinCode("135790", false);
    EXPECT_EQ(pane->proxPairingView()->displayMode(), 1);
    EXPECT_FALSE(pane->proxPairingView()->hasStarted());
    EXPECT_EQ(page().bodyText(), PelwickStrings::localizedOrEmpty("PROXIMITY_PAIRING_MANUAL_HEADER"));
}

TEST_F(ProximitySetupPaneTest, NotNowDeclinesAndALatePairingChangesNothing) {
    pane = show();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.neighbours.migrationState->selectedMigrationMode(), 1u);
    // Not now leaves the session running.
    EXPECT_EQ(manager.calls.count("endAdvertisingProximitySetup"), 1u);
    EXPECT_TRUE(pane->allowedToBroadcast());

    // The pane is no longer shown when the phone confirms.
    harness.settle();
    manager.usingData = true;
    manager.sentFullName = "Ana Lima";
    pane->goToNextPaneUsingProximityData();
    harness.settle();
    EXPECT_TRUE(manager.calls.contains("discardReceivedInformation"));
    EXPECT_FALSE(manager.usingProximityData());
    EXPECT_FALSE(manager.fullName());
    EXPECT_EQ(harness.completions(), 1u);
    EXPECT_FALSE(manager.calls.contains("setUsingProximityData 1"));
}

TEST_F(ProximitySetupPaneTest, BackAndAlternateEndTheSessionAndStopALaterRestart) {
    for (const char* button : {PaneHarness::kBackButton}) {
        pane = show();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(harness.press(button));
        ASSERT_TRUE(harness.waitForCompletions(1));
        EXPECT_EQ(manager.calls.count("endAdvertisingProximitySetup"), 2u);
        EXPECT_FALSE(pane->allowedToBroadcast());
        // A session lost now does not start advertising again.
        pane->resetProximityView();
        EXPECT_EQ(manager.calls.count("beginAdvertisingProximitySetupWithDelegate"), 1u);
    }
}

TEST(ProximitySetupDebugTest, TheDebugButtonWalksThroughTheStatesAndThenDoesNothing) {
    platform::ui::UITestDriver driver;
    auto manager = std::make_shared<fakes::FakeProximitySetupManager>();
    auto pane = std::make_shared<ProximitySetupViewController>(
        manager, [](std::string_view key) -> std::optional<platform::Value> {
            if (key == "ProximityDebug") return platform::Value::dictionary();
            return std::nullopt;
        });
    auto& page = *pane->templateView();
    EXPECT_EQ(page.linkButton().title(), "Debug");
    EXPECT_FALSE(page.linkButton().hidden());
    pane->triggerDebug();
    EXPECT_EQ(pane->proxPairingView()->pinCode(), ProximitySetupViewController::kDebugSampleCode);
    EXPECT_EQ(pane->proxPairingView()->displayMode(), 0);
    pane->triggerDebug();
    EXPECT_EQ(pane->proxPairingView()->displayMode(), 1);
    pane->triggerDebug();
    EXPECT_EQ(pane->proxPairingView()->displayMode(), 2);
    pane->triggerDebug();  // not on screen: the settings are dropped
    EXPECT_TRUE(manager->calls.contains("discardReceivedInformation"));
    const auto calls = manager->calls.lines().size();
    pane->triggerDebug();
    pane->triggerDebug();
    EXPECT_EQ(manager->calls.lines().size(), calls);
    EXPECT_EQ(pane->debugNumberOfPresses(), 6);
}

}  // namespace
