// The first-login optimisation pane in the real setup window over fake
// neighbours, and its flow item's answers.

#include "flow/flo/FirstLoginOptimizationFlowItem.h"
#include "flow/flo/FirstLoginOptimizationViewController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "support/LogChecks.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Nav = PelwickWindowControllerNavigationType;
using Pane = FirstLoginOptimizationViewController;

// Whatever the navigation type, the item has to reply Forward exactly once. A type other than Next
// is also logged as a fault that carries the type's number.
TEST(FirstLoginOptimizationFlowItem, EveryWayOutGoesForwardAndOnlyNextIsExpected) {
    platform::log::Capture capture;
    FirstLoginOptimizationFlowItem item(nullptr);
    EXPECT_FALSE(item.allowsNavigatingBack());
    // Two calls have to give the same controller, so asking again must not build a second pane.
    EXPECT_EQ(item.viewController(), item.viewController());
    const std::pair<Nav, bool> cases[] = {
        {Nav::Next, false}, {Nav::Alternate, true}, {Nav::Cancel, true}, {Nav::Back, true}};
    for (auto [type, fault] : cases) {
        // Cleared for each type, so that a fault logged for an earlier one cannot count for this
        // one.
        capture.clear();
        int replies = 0;
        item.flowItemCompleted(type, [&](Action action) {
            ++replies;
            EXPECT_EQ(action, Action::Forward);
        });
        // The check inside the handler never runs if the handler is not called, so the replies are
        // counted as well.
        EXPECT_EQ(replies, 1);
        const std::string line = "Somehow attempting to navigate " + std::to_string(static_cast<int>(type)) + " from FLO";
        EXPECT_EQ(testing_support::loggedFault(capture, line), fault) << line;
    }
    const HXFlowItemDescriptor d = FirstLoginOptimizationFlowItem::descriptor();
    EXPECT_EQ(d.supportedPrimaryTypes, std::vector<HXPrimaryType>{HXPrimaryType::MiniDrummet});
    EXPECT_EQ(d.supportedSecondaryTypes, std::vector<HXSecondaryType>{HXSecondaryType::FLO});
}

class FirstLoginOptimizationPaneTest : public ::testing::Test {
protected:
    // The per-user state outlives a single test, so it is reset on both sides. The harness member
    // is built before this body runs and destroyed after the destructor's body, so both resets
    // happen while it exists.
    FirstLoginOptimizationPaneTest() { HXPerUserState::resetCurrentPerUserStateForTesting(); }
    ~FirstLoginOptimizationPaneTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    bool showPane() {
        return harness.show(FirstLoginOptimizationFlowItem::descriptor(),
                            {HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501}) &&
               harness.waitForPane(Pane::kIdentifier);
    }

    PaneHarness harness;
};

TEST_F(FirstLoginOptimizationPaneTest, CountsDownWithoutButtonsAndMovesOnByItself) {
    auto& agent = *harness.neighbours.userAgent;
    agent.answers.set("getAllottedFLOTime", 30.0);
    // With replies held, the test decides when each arrives: first the allotted time, later the
    // end of the optimisation.
    agent.holdReplies(true);
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(agent.waitForHeldReplies(1));
    agent.releaseOneReply();
    auto pane = std::dynamic_pointer_cast<Pane>(harness.pane());
    ASSERT_TRUE(pane);
    // The pane may not have its run yet, so the pointer is tested before the time is read.
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->run() && pane->run()->allottedTime() == 30; }));
    harness.driver.advance(5s);
    harness.settle();

    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kContinueButton));
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kBackButton));
    EXPECT_TRUE(harness.driver.isShown(Pane::kProgressBar));
    EXPECT_FALSE(pane->progressIsIndeterminate());
    // The first tick comes at once and takes 30 to 29; five more seconds leave 24.
    EXPECT_EQ(pane->timeRemaining(), 24);
    EXPECT_EQ(harness.driver.text(Pane::kProgressMessage), "24 seconds");
    auto* bar = harness.driver.find<platform::ui::ProgressIndicator>(Pane::kProgressBar);
    ASSERT_TRUE(bar);
    // Six of the 30 seconds are gone: (30 - 24) / 30 = 0.2.
    EXPECT_DOUBLE_EQ(bar->doubleValue.get(), 0.2);

    // The agent's optimisation is over: the slide starts from what is left
    // and the pane moves on by itself.
    ASSERT_TRUE(agent.waitForHeldReplies(1));
    // Holding ends before the release, so that requests made on the way out are answered without
    // another release.
    agent.holdReplies(false);
    agent.releaseReplies();
    // The slide and the hand-over wait on the manual clock, so each turn of the pump also has to
    // move it; pumping alone would never reach the completion.
    ASSERT_TRUE(harness.pumpUntil([&] {
        harness.driver.advance(100ms);
        return harness.completions() == 1;
    }));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_DOUBLE_EQ(pane->progressValue(), 1);
    EXPECT_TRUE(harness.neighbours.appDelegate->calls.contains("lockScreenIfNeeded"));
    EXPECT_TRUE(harness.neighbours.appDelegate->calls.contains("doFirstLoginTransition 0"));
    EXPECT_TRUE(harness.neighbours.systemAdministration->calls.contains("setDidRunFLOCookie"));
    EXPECT_GE(harness.driver.app().windowServer().cursorForcedVisibleCount(), 1) << "the pointer was not made visible";
}

}  // namespace
