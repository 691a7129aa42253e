// One navigation request at a time: double clicks, requests that arrive while
// one is being completed or while the next pane is looked up, requests from
// panes that are no longer shown, panes that move on by themselves, and
// unattended auto-advance.

#include "WindowTestSupport.h"

#include "platform/ui/controls/Button.h"

namespace windowtest {
namespace {

using BusyRuleTest = ThreePaneWindowTest;

TEST_F(BusyRuleTest, ADoubleClickSendsOneRequest) {
    startThree();
    // Both clicks reach the button before anything else runs.
    button("Next Button").sendAction();
    button("Next Button").sendAction();
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 1u);
    EXPECT_EQ(world.pane(kFirst)->requests(), 1);
    EXPECT_EQ(analytics->paneCount(), 2);
}

TEST_F(BusyRuleTest, ARequestWhileTheItemCompletesIsDroppedWithTheLogLine) {
    startThree();
    world.script(kFirst).holdCompletion = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.hasHeldCompletion(kFirst); }));
    EXPECT_TRUE(controller->processingUserInputForFlowNavigation());

    // A pane moving on by itself while the buttons are disabled is asked
    // again; its request meets the busy flag.
    controller->goToNextPane();
    ASSERT_TRUE(pumpUntil([&] {
        return logged("Not attempting to navigate as we are already processing a navigation. Type: 0");
    }));
    EXPECT_EQ(world.pane(kFirst)->requests(), 2);

    world.releaseCompletion(kFirst, Action::Forward);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 1u);
    EXPECT_EQ(world.completions(kSecond), 0u);
}

// While the next pane is being looked up the flow controller's current item
// is already the next one: a request let through then would complete it
// unseen and skip its pane. The busy flag covers the lookup too.
TEST_F(BusyRuleTest, ARequestWhileTheNextPaneIsLookedUpCannotSkipAPane) {
    startThree();
    world.script(kSecond).holdNeedsToRun = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.hasHeldNeedsToRun(kSecond); }));
    drain();
    EXPECT_TRUE(controller->processingUserInputForFlowNavigation());

    controller->goToNextPane();
    ASSERT_TRUE(pumpUntil([&] {
        return logged("Not attempting to navigate as we are already processing a navigation. Type: 0");
    }));

    world.releaseNeedsToRun(kSecond, true);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 1u);
    EXPECT_EQ(world.completions(kSecond), 0u);
    EXPECT_EQ(world.paneIfMade(kThird), nullptr);
}

TEST_F(BusyRuleTest, AutoAdvanceAndAClickTogetherMoveOnePane) {
    startThree();
    autoAdvance->active = true;
    // Both arrive in the same turn of the main queue.
    controller->goToNextPane();
    button("Next Button").sendAction();
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    settle();
    EXPECT_EQ(current(), "Accessibility");
    EXPECT_EQ(world.completions(kFirst), 1u);
    EXPECT_EQ(world.completions(kSecond), 0u);
}

TEST_F(BusyRuleTest, AFewQuickRequestsNeverSkipAPane) {
    startThree();
    for (int i = 0; i < 5; ++i) controller->goToNextPane();
    ASSERT_TRUE(pumpUntil([&] { return !current().empty() && world.completions(kFirst) >= 1; }));
    settle();
    // However the requests met the busy flag, each completed item is the one
    // whose pane was shown, one after the other.
    const auto events = journal.events();
    std::vector<std::string> completed;
    for (const auto& e : events) {
        if (e.starts_with("completed ")) completed.push_back(e);
    }
    ASSERT_FALSE(completed.empty());
    EXPECT_EQ(completed.front(), "completed TermOfAddress with type 0");
    if (completed.size() > 1) {
        EXPECT_EQ(completed[1], "completed Accessibility with type 0");
    }
    EXPECT_LE(completed.size(), 2u);
    EXPECT_EQ(world.completions(kFirst), 1u);
}

TEST_F(BusyRuleTest, APaneThatIsNoLongerShownCannotMoveOn) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    world.pane(kFirst)->goToNextPane();
    settle();
    EXPECT_EQ(current(), "Accessibility");
    EXPECT_EQ(world.completions(kSecond), 0u);
    EXPECT_EQ(world.pane(kSecond)->requests(), 0);
    EXPECT_TRUE(logged("Ignoring a request to go to the next pane from TermOfAddress, which is no longer shown"));
}

TEST_F(BusyRuleTest, APaneMovesOnByItselfAfterActionFive) {
    startThree();
    world.script(kFirst).action = Action::KeepButtonsDisabled;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.completions(kFirst) == 1; }));
    settle();
    EXPECT_EQ(current(), "TermOfAddress");
    EXPECT_FALSE(controller->processingUserInputForFlowNavigation());
    EXPECT_FALSE(button("Next Button").hasAction());

    // Its asynchronous step is done: the pane moves on although its buttons
    // are disabled.
    world.script(kFirst).action = Action::Forward;
    world.pane(kFirst)->goToNextPane();
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 2u);
}

TEST_F(BusyRuleTest, TheOtherButtonsCannotBeUsedByCodeWhileDisabled) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    world.script(kSecond).action = Action::KeepButtonsDisabled;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.completions(kSecond) == 1; }));
    settle();
    journal.clear();
    controller->goToPreviousPane();
    controller->goToAlternatePane();
    controller->goToNextPaneViaCancellation();
    settle();
    EXPECT_EQ(current(), "Accessibility");
    EXPECT_TRUE(journal.events().empty());
}

TEST_F(BusyRuleTest, AutoAdvanceMovesOnThreeQuartersOfASecondAfterThePaneShows) {
    autoAdvance->active = true;
    startThree();
    EXPECT_EQ(current(), "TermOfAddress");
    driver.advance(std::chrono::milliseconds(740));
    settle();
    EXPECT_EQ(current(), "TermOfAddress");
    driver.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_TRUE(logged("Did click continue on pane: TermOfAddress"));
}

TEST_F(BusyRuleTest, AutoAdvanceTurnedOffMeanwhileDoesNothing) {
    autoAdvance->active = true;
    startThree();
    autoAdvance->active = false;
    driver.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(current(), "TermOfAddress");
    EXPECT_EQ(world.completions(kFirst), 0u);
}

TEST_F(BusyRuleTest, ContinueWhileAutoAdvanceIsPendingCancelsItBeforeThePaneIsAsked) {
    autoAdvance->active = true;
    startThree();
    auto first = world.pane(kFirst);
    first->script().holdAnswer = true;
    ASSERT_TRUE(press("Next Button"));
    // The pane is being asked: auto-advance is already off.
    EXPECT_TRUE(first->hasHeldAnswer());
    EXPECT_FALSE(autoAdvance->active.load());
    EXPECT_EQ(autoAdvance->cancels(), 1);
    first->script().holdAnswer = false;
    first->answer(true);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    driver.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(current(), "Accessibility");
}

}  // namespace
}  // namespace windowtest
