// The hardened-mode offer headless in the setup window: its buttons, Restart
// (the tasks before the first login, the store's relaunch when due, the mode
// turned on, the pane kept), Set Up Later and Back, and when the kind runs.

#include "services/bastil/BastilFlowItem.h"
#include "services/bastil/EnableBastilModeController.h"

#include "app/panes/NavigateItem.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/foundation/StringTable.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Lines = std::vector<std::string>;

namespace {

// The harness shows the real pane in the setup window while fakes stand in for the managers around
// it. A test shows the pane, clears the calls made on the way, presses a button, and then compares
// the flow action, the seen flag and the managers' calls.
class BastilPaneTest : public ::testing::Test {
protected:
    BastilPaneTest() {
        // The program's own table, for the pane's texts.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Localizable.plist",
                                   harness.root.path() / "resources/strings/en/Localizable.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        // Has to follow the copy, since a table cached by an earlier test would otherwise still
        // supply the texts.
        platform::StringTable::clearCache();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The item asks this decision before the pane is shown, so a yes is the starting point for
        // every test here.
        harness.neighbours.bastilMode->answers.set("bastilPaneNeedsToShowWithCompletionHandler", true);
    }
    ~BastilPaneTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // Waits for the pane only if the flow could be shown, and returns false when either step
    // fails, so callers assert on it.
    bool showPane() {
        return harness.show(BastilFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(EnableBastilModeController::kIdentifier);
    }
    bool seen() { return HXPerUserState::currentPerUserState().didSeeBastilMode(); }
    // What the item asked of its three managers, in one order.
    Lines asked() {
        Lines all;
        // The lines are grouped by manager, not by time: first the mode manager, then the store,
        // then the tasks before login. A comparison with this list checks the order within one
        // manager, but says nothing about which manager was called first.
        for (auto* fake : std::initializer_list<fakes::Fake*>{harness.neighbours.bastilMode.get(),
                                                              harness.neighbours.wareport.get(),
                                                              harness.neighbours.prelogin.get()}) {
            for (const auto& line : fake->calls.lines()) all.push_back(line);
        }
        return all;
    }

    PaneHarness harness;
};

TEST_F(BastilPaneTest, ThePaneOffersRestartAndSetUpLater) {
    ASSERT_TRUE(showPane());
    auto pane = harness.pane();
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->cancelNavigateItem()->title() == "Set Up Later"; }));
    EXPECT_EQ(pane->forwardNavigateItem()->title(), "Turn On and Restart");
    EXPECT_EQ(pane->templateView()->title.get(), "Hardened Mode");
}

TEST_F(BastilPaneTest, RestartRunsTheTasksArrangesTheStoreWhenDueTurnsTheModeOnAndStays) {
    // Both rounds use one harness and one pane. The second can press Restart again because the
    // first ended with Stay and left the pane up.
    for (const bool storeDue : {true, false}) {
        SCOPED_TRACE(storeDue ? "store due" : "store not due");
        PaneHarness& h = harness;
        h.neighbours.wareport->answers.set("shouldLaunchWareportWithCompletionHandler", storeDue);
        if (storeDue) {
            ASSERT_TRUE(showPane());
        }
        // Drops the decision asked while showing the pane and the calls of the previous round.
        h.neighbours.bastilMode->calls.clear();
        h.neighbours.wareport->calls.clear();
        h.neighbours.prelogin->calls.clear();
        ASSERT_TRUE(h.press(PaneHarness::kContinueButton));
        // Completions add up over the rounds: one after the first press, two after the second.
        ASSERT_TRUE(h.waitForCompletions(storeDue ? 1 : 2));
        EXPECT_EQ(h.completion(), Action::Stay);
        EXPECT_TRUE(seen());
        // Written in the grouped order of asked(). With the store due there are four lines, and
        // without it three, as the relaunch preferences are not written.
        Lines expected = {"enableBastilModeWithCompletionHandler", "shouldLaunchWareportWithCompletionHandler"};
        if (storeDue) expected.push_back("writeOutMiniDrummetPrefsForWareportWithCompletionHandler");
        expected.push_back("runPreloginTasksWithCompletion");
        EXPECT_EQ(asked(), expected);
        EXPECT_TRUE(h.capture.contains("Attempting to enable bastil mode..."));
        // The pane has to be idle again before the next round presses its button.
        EXPECT_TRUE(h.waitForIdlePane(EnableBastilModeController::kIdentifier));
    }
}

TEST_F(BastilPaneTest, SetUpLaterRecordsTheDeclineAndBackClearsTheSeenFlag) {
    ASSERT_TRUE(showPane());
    auto pane = harness.pane();
    // The button starts out of reach for a press while hidden, so its appearance is awaited first.
    ASSERT_TRUE(harness.pumpUntil([&] { return !pane->cancelNavigateItem()->hidden(); }));
    harness.neighbours.bastilMode->calls.clear();
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(seen());
    EXPECT_EQ(harness.neighbours.bastilMode->calls.lines(),
              (Lines{"acknowledgeBastilModeWithoutEnablingWithCompletionHandler"}));
    EXPECT_TRUE(harness.capture.contains("User declined to enable bastil mode"));

    // A second item on the same state is enough for Back, because the seen flag belongs to the
    // per-user state and not to the item that set it.
    auto item = BastilFlowItem::descriptor().make(harness.state);
    std::optional<Action> back;
    item->flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action a) { back = a; });
    // Read straight after the call, so the item has to complete Back before it returns.
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(seen());
}

TEST_F(BastilPaneTest, TheItemIsBuiltOnlyWithItsManagersAndAsksTheDecision) {
    auto descriptor = BastilFlowItem::descriptor();
    EXPECT_EQ(descriptor.skipKey, PelwickSkipKey::EnableBastilMode);
    EXPECT_EQ(descriptor.supportedSecondaryTypes,
              (std::vector<HXSecondaryType>{HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange}));
    ASSERT_TRUE(showPane());
    auto item = descriptor.make(harness.state);
    ASSERT_NE(item, nullptr);
    // The same item is asked twice with different answers, which shows that it passes on the
    // current decision and does not keep the first one.
    for (const bool show : {true, false}) {
        harness.neighbours.bastilMode->answers.set("bastilPaneNeedsToShowWithCompletionHandler", show);
        std::optional<bool> answer;
        item->needsToRun([&](bool run) { answer = run; });
        EXPECT_EQ(answer, show);
    }
    // With the manager taken away, the descriptor builds no item at all.
    harness.state->setBastilModeManager(nullptr);
    EXPECT_EQ(descriptor.make(harness.state), nullptr);
}

}  // namespace
