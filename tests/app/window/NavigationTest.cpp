// The road of the navigation buttons: each button, each completion action,
// going back, and what the panes are told on the way.

#include "WindowTestSupport.h"

#include "app/panes/NavigateItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

namespace windowtest {
namespace {

using NavigationTest = ThreePaneWindowTest;

TEST_F(NavigationTest, ContinueCompletesTheItemAndShowsTheNextPaneWithTheLogLines) {
    startThree();
    EXPECT_EQ(current(), "TermOfAddress");
    ASSERT_TRUE(press("Next Button"));
    // The press only begins the move. The checks below need the new pane to be in place and idle,
    // so the test waits for that before reading the journal and the logs.
    ASSERT_TRUE(waitForIdlePane("Accessibility"));

    EXPECT_EQ(journal.count("completed TermOfAddress with type 0"), 1u);
    EXPECT_TRUE(logged("First Pane -- TermOfAddress"));
    EXPECT_TRUE(logged("Did click continue on pane: TermOfAddress"));
    EXPECT_TRUE(logged("Next Pane -- from TermOfAddress"));
    EXPECT_TRUE(logged("Next Pane -- to Accessibility"));
    EXPECT_TRUE(logged("Making pane visible: Accessibility"));
    EXPECT_EQ(controller->setupWindow()->accessibilityIdentifier(), "Accessibility");
    EXPECT_EQ(analytics->paneCount(), 2);
}

// Each button sends its own navigation type to the item and moves on as the
// contract's default action says.
TEST_F(NavigationTest, EveryButtonSendsItsNavigationType) {
    struct Case {
        const char* button;
        int type;
        const char* log;
        const char* shownAfter;
    };
    // The buttons differ in the type sent, not always in the destination: continue, alternate and
    // cancel all lead on to Privacy, and only back returns to TermOfAddress.
    const Case cases[] = {
        {"Next Button", 0, "Did click continue on pane: Accessibility", "Privacy"},
        {"Alternate Button", 1, "Did click alternate on pane: Accessibility", "Privacy"},
        {"Cancel Button", 2, "Did click cancel on pane: Accessibility", "Privacy"},
        {"Previous Button", 3, "Did click back on pane: Accessibility", "TermOfAddress"},
    };
    startThree();
    // The first round gets to the second pane with Next. Later rounds begin on Privacy, where the
    // case before ended, and return with Previous. The back case is last and ends on the first
    // pane.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Every case starts on the second pane.
        if (current() == "TermOfAddress") {
            ASSERT_TRUE(press("Next Button"));
        } else if (current() == "Privacy") {
            ASSERT_TRUE(press("Previous Button"));
        }
        ASSERT_TRUE(waitForIdlePane("Accessibility"));
        auto pane = world.pane(kSecond);
        // The alternate and cancel items are made visible so that their buttons can be pressed;
        // settle() lets the change reach the buttons before the press.
        pane->alternateNavigateItem()->setHidden(false);
        pane->cancelNavigateItem()->setHidden(false);
        settle();
        // Drops what was recorded on the way to this pane, so the count of 1 below covers this one
        // press.
        journal.clear();
        ASSERT_TRUE(press(c.button));
        ASSERT_TRUE(waitForIdlePane(c.shownAfter));
        EXPECT_EQ(journal.count(fmt::format("completed Accessibility with type {}", c.type)), 1u);
        EXPECT_TRUE(logged(c.log));
    }
}

// One row of the table: the answer the second item gives, and the state expected once everything
// has settled. The enabled flag stands for the pane's controls, the container's controls and
// whether Next has an action, which must agree.
struct ActionCase {
    Action action;
    const char* shownAfter;
    bool buttonsEnabled;
    bool spinnerAfterDelay;
    int quits;
};

class CompletionActionTest : public NavigationTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(CompletionActionTest, TheWindowActsOnTheItemsAnswer) {
    const auto& c = GetParam();
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // Changed only after the second pane is up, so the answer under test applies to the next press
    // and not to the move that led here.
    world.script(kSecond).action = c.action;

    ASSERT_TRUE(press("Next Button"));
    // Waiting for the completion has to come before waiting for the pane. With Stay or Quit the
    // expected pane is already showing, so the second wait alone would succeed before the item had
    // answered.
    ASSERT_TRUE(pumpUntil([&] { return world.completions(kSecond) == 1; }));
    settle();
    ASSERT_TRUE(pumpUntil([&] { return current() == c.shownAfter; }));
    settle();
    // Past the spinner's delay.
    driver.advance(std::chrono::milliseconds(400));
    settle();

    auto pane = controller->currentViewController();
    EXPECT_EQ(pane->controlsEnabled(), c.buttonsEnabled);
    EXPECT_EQ(button("Next Button").hasAction(), c.buttonsEnabled);
    EXPECT_EQ(controller->containerView()->controlsEnabled(), c.buttonsEnabled);
    // The spinner comes up only after a delay, so this check means something only after the 400 ms
    // step above. Checked sooner, it would find no spinner even for Quit, which expects one.
    EXPECT_EQ(controller->containerView()->isSpinnerShowing(), c.spinnerAfterDelay);
    EXPECT_EQ(appDelegate->quits.load(), c.quits);
    // The flag is cleared for every answer, also where the buttons stay disabled, so it cannot be
    // used to tell whether the user may press again.
    EXPECT_FALSE(controller->processingUserInputForFlowNavigation());
}

// The second item answers with each action in turn. The last row casts a raw 7 and expects the
// same outcome as KeepButtonsDisabled: same pane, buttons off, spinner on and no quit.
INSTANTIATE_TEST_SUITE_P(
    Actions, CompletionActionTest,
    ::testing::Values(ActionCase{Action::Stay, "Accessibility", true, false, 0},
                      ActionCase{Action::Forward, "Privacy", true, false, 0},
                      ActionCase{Action::Back, "TermOfAddress", true, false, 0},
                      ActionCase{Action::Quit, "Accessibility", false, true, 1},
                      ActionCase{Action::HideSpinnerAndForward, "Privacy", true, false, 0},
                      ActionCase{Action::KeepButtonsDisabled, "Accessibility", false, true, 0},
                      ActionCase{Action::KeepButtonsDisabledAndHideSpinner, "Accessibility", false, false, 0},
                      ActionCase{static_cast<Action>(7), "Accessibility", false, true, 0}));

// A pane's menu button title goes with the pane: the next pane's button
// shows and reads its own item's title.
TEST_F(NavigationTest, AMenuButtonsChevronTitleStaysWithItsPane) {
    startThree();
    auto first = world.pane(kFirst);
    first->alternateNavigateItem()->setHidden(false);
    first->configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Alternate, "Other Options", true);
    ASSERT_TRUE(button("Alternate Button").attributedTitle());
    EXPECT_EQ(button("Alternate Button").accessibilityName(), "Other Options");

    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // The first pane's menu title is never taken back, so only the change of pane can remove it.
    // Setting a plain title here shows that the button now reads the second pane's item, for its
    // accessibility name as well.
    world.pane(kSecond)->alternateNavigateItem()->setTitle("Set Up Later");
    EXPECT_FALSE(button("Alternate Button").attributedTitle());
    EXPECT_EQ(button("Alternate Button").accessibilityName(), "Set Up Later");
}

TEST_F(NavigationTest, ActionFourHidesTheSpinnerBeforeMovingOn) {
    startThree();
    world.script(kFirst).action = Action::HideSpinnerAndForward;
    // Holding the second item's needs-to-run answer stops the move halfway, after the first item
    // has completed and before the next pane is shown. That gap is where the spinner and the
    // buttons are looked at.
    world.script(kSecond).holdNeedsToRun = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.hasHeldNeedsToRun(kSecond); }));
    // Goes past the spinner's delay, so a spinner still due would be up by now and its absence is
    // a real result.
    driver.advance(std::chrono::milliseconds(400));
    drain();
    // The next pane is still being looked up: the spinner is gone, the buttons stay disabled.
    EXPECT_FALSE(controller->containerView()->isSpinnerShowing());
    EXPECT_FALSE(controller->containerView()->controlsEnabled());
    // Answering true lets the second pane run, and the move that was held finishes as usual.
    world.releaseNeedsToRun(kSecond, true);
    EXPECT_TRUE(waitForIdlePane("Accessibility"));
}

TEST_F(NavigationTest, TheLastPaneEndsSetupAndTheButtonsStayDisabled) {
    // With one pane in the flow, the first Continue is also the last. Setup quits once, and the
    // pane stays on screen with its controls disabled because there is nothing to move on to.
    start({kFirst});
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return appDelegate->quits.load() == 1; }));
    settle();
    EXPECT_EQ(current(), "TermOfAddress");
    EXPECT_FALSE(controller->containerView()->controlsEnabled());
    EXPECT_FALSE(controller->processingUserInputForFlowNavigation());
}

TEST_F(NavigationTest, ActivationTellsThePanesInOrder) {
    startThree();
    // Clears the events from the start of the flow, as the comparison below takes in the whole
    // journal.
    journal.clear();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    const auto events = journal.events();
    const std::vector<std::string> expected{
        "TermOfAddress asked forward",
        "completed TermOfAddress with type 0",
        "Accessibility willBecomeVisible",
        "TermOfAddress willBecomeInvisible",
        "TermOfAddress stopSettingsApplicationUI",
        "Accessibility startPerpetualStatusUI",
        "Accessibility didBecomeVisible",
        "TermOfAddress didBecomeInvisible",
    };
    // The full list is compared, so an extra, missing or swapped event fails the test. The old
    // item completes before the new pane hears anything, and the old pane's settings display stops
    // before the new pane's status display starts.
    EXPECT_EQ(events, expected);
    EXPECT_EQ(world.pane(kSecond)->windowController(), controller);
}

TEST_F(NavigationTest, AnalyticsTimePressToPaneAndTimeInFront) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    const auto calls = analytics->calls.lines();
    // Looks for a whole line, so the key, the event name and the trailing number must all match;
    // part of a call is not enough.
    auto has = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    EXPECT_TRUE(has("startTimerForKey TermOfAddress"));
    EXPECT_TRUE(has("endTimerForKey TermOfAddress corvane.arvenel.Kivora.transition_time 1"));
    EXPECT_TRUE(has("startTimerForKey Accessibility corvane.arvenel.Kivora.pane_foreground_duration"));
    EXPECT_TRUE(has("endTimerForKey TermOfAddress corvane.arvenel.Kivora.pane_foreground_duration 0"));
}

TEST_F(NavigationTest, APaneThatRefusesContinueGetsItsButtonsBackAndItsSettingsDisplayStopped) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    auto pane = world.pane(kSecond);
    // A refusal comes before the item is completed, which is why its completion count is still 0
    // at the end. The pane stays and gets its controls back.
    pane->script().refuse = true;
    // The back button's state is left as it was, even when it differs from the flow's.
    button("Previous Button").enabled.set(false);
    journal.clear();

    ASSERT_TRUE(press("Next Button"));
    settle();
    EXPECT_EQ(current(), "Accessibility");
    EXPECT_TRUE(pane->controlsEnabled());
    EXPECT_TRUE(button("Next Button").hasAction());
    EXPECT_TRUE(journal.contains("Accessibility stopSettingsApplicationUI"));
    EXPECT_FALSE(button("Previous Button").enabled());
    EXPECT_EQ(world.completions(kSecond), 0u);
    // A lower bound, because the counter is not reset and the earlier press on the first pane may
    // have added to it.
    EXPECT_GE(autoAdvance->cancels(), 1);
}

TEST_F(NavigationTest, APaneThatRefusesBackGetsItsButtonsBackWithBackEnabled) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    world.pane(kSecond)->script().refuse = true;
    ASSERT_TRUE(press("Previous Button"));
    settle();
    EXPECT_EQ(current(), "Accessibility");
    // Differs from a refused Continue: there Back keeps whatever state it had, while here it must
    // be enabled, or the user could not try going back again.
    EXPECT_TRUE(button("Previous Button").enabled());
    EXPECT_TRUE(button("Previous Button").hasAction());
    EXPECT_EQ(world.completions(kSecond), 0u);
}

TEST_F(NavigationTest, AnAnswerGivenOnAnotherThreadIsActedOn) {
    startThree();
    // The pane answers from another thread. The window has to take that answer and still finish
    // the move to the next pane.
    world.pane(kFirst)->script().answerOffMain = true;
    ASSERT_TRUE(press("Next Button"));
    EXPECT_TRUE(waitForIdlePane("Accessibility"));
}

TEST_F(NavigationTest, AnAnswerForAPaneThatIsNoLongerShownIsARefusal) {
    startThree();
    auto first = world.pane(kFirst);
    first->script().holdAnswer = true;
    ASSERT_TRUE(press("Next Button"));
    // The side trip must begin while the question is open, so the test waits until the pane really
    // holds its answer.
    ASSERT_TRUE(pumpUntil([&] { return first->hasHeldAnswer(); }));
    // The pane goes on a side trip before it answers.
    controller->sideTripToSpecificFlowItem("Privacy");
    ASSERT_TRUE(waitForPane("Privacy"));
    // The answer is a yes, yet it counts as a refusal because Privacy is now in front. The first
    // item is not completed, and the pane in front keeps its controls enabled.
    first->answer(true);
    settle();
    EXPECT_EQ(current(), "Privacy");
    EXPECT_EQ(world.completions(kFirst), 0u);
    EXPECT_TRUE(controller->currentViewController()->controlsEnabled());
}

TEST_F(NavigationTest, BackIsShownOnlyWhereTheFlowAllowsIt) {
    startThree();
    // The setting belongs to the pane one would return to, not the one showing. Accessibility
    // therefore still offers Back to TermOfAddress, while Privacy, whose Back would lead to
    // Accessibility, hides it.
    world.script(kSecond).allowsNavigatingBack = false;
    // The first pane cannot go back.
    EXPECT_TRUE(world.pane(kFirst)->backwardNavigateItem()->hidden());
    EXPECT_TRUE(button("Previous Button").hidden());

    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_FALSE(button("Previous Button").hidden());
    EXPECT_TRUE(button("Previous Button").enabled());
    EXPECT_FALSE(controller->containerView()->backButton().hidden());

    // The second item forbids coming back to it from the third.
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Privacy"));
    EXPECT_TRUE(button("Previous Button").hidden());
    EXPECT_FALSE(driver.isShown("Previous Button"));
}

// The store hand-off never shows Back, even where the flow would allow it.
TEST_F(NavigationTest, APaneThatHidesItsBackKeepsItHiddenOnceShown) {
    startThree();
    world.pane(kSecond)->script().hidesBack = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // Lets work still queued after the pane is shown run first, since a later update could bring
    // the button back. Without hidesBack, Back is visible at this point in the flow.
    drain();
    EXPECT_TRUE(controller->containerView()->backButton().hidden());
    EXPECT_FALSE(driver.isShown("Previous Button"));
}

TEST_F(NavigationTest, BackRefusedByTheFlowGivesTheButtonsBack) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // Going back from the first pane is not allowed; reach the request through
    // a back item made visible by the pane.
    ASSERT_TRUE(press("Previous Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    auto first = world.pane(kFirst);
    // Back is hidden on the first pane, so the item is shown and enabled by hand to get the
    // request as far as the flow.
    first->backwardNavigateItem()->setHidden(false);
    first->backwardNavigateItem()->setEnabled(true);
    settle();
    ASSERT_TRUE(press("Previous Button"));
    // The count is 2 because the first Continue already completed this item once. The item is
    // completed before the flow turns the request down, unlike a refusal by the pane, where no
    // completion is added.
    ASSERT_TRUE(pumpUntil([&] { return world.completions(kFirst) == 2; }));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_TRUE(logged("Previous Pane -- from TermOfAddress"));
    EXPECT_TRUE(journal.contains("TermOfAddress stopPerpetualStatusUI"));
    EXPECT_TRUE(button("Next Button").hasAction());
}

TEST_F(NavigationTest, BackShowsThePreviousPaneWithItsLogLines) {
    startThree();
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    ASSERT_TRUE(press("Previous Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_TRUE(logged("Did click back on pane: Accessibility"));
    EXPECT_TRUE(logged("Previous Pane -- from Accessibility"));
    EXPECT_TRUE(logged("Previous Pane -- to TermOfAddress"));
    EXPECT_TRUE(journal.contains("Accessibility stopPerpetualStatusUI"));
    // The count follows the position in the flow: 2 after moving on to Accessibility, and 1 again
    // after coming back.
    EXPECT_EQ(analytics->paneCount(), 1);
}

TEST_F(NavigationTest, TheButtonsFollowTheCurrentPanesItems) {
    startThree();
    auto pane = world.pane(kFirst);
    EXPECT_EQ(button("Next Button").title(), "Continue");
    pane->forwardNavigateItem()->setTitle("Agree");
    pane->alternateNavigateItem()->setHidden(false);
    pane->alternateNavigateItem()->setTitle("Later");
    pane->cancelNavigateItem()->setEnabled(false);
    // Changes to the items reach the buttons through the event loop, so the buttons are read only
    // after it has settled.
    settle();
    EXPECT_EQ(button("Next Button").title(), "Agree");
    EXPECT_FALSE(button("Alternate Button").hidden());
    EXPECT_EQ(button("Alternate Button").title(), "Later");
    EXPECT_FALSE(button("Cancel Button").enabled());

    // A replaced item drives the button from then on.
    auto replacement = std::make_shared<NavigateItem>();
    replacement->setTitle("Install");
    pane->setForwardNavigateItem(replacement);
    settle();
    EXPECT_EQ(button("Next Button").title(), "Install");
    // Changing the new item after it was put in place shows that the button follows it, and did
    // not just copy its title once.
    replacement->setEnabled(false);
    settle();
    EXPECT_FALSE(button("Next Button").enabled());

    // A change made off the main thread reaches the button on it.
    std::thread([&] { replacement->setTitle("Download"); }).join();
    settle();
    EXPECT_EQ(button("Next Button").title(), "Download");
}

TEST_F(NavigationTest, ThePaneWithoutATemplateIsWrappedInOne) {
    // Set before the flow starts, because the first pane is shown, and wrapped, as part of the
    // start.
    world.pane(kFirst)->script().withTemplate = false;
    startThree();
    auto* shown = controller->containerView()->templateView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), " ");
    EXPECT_EQ(shown->bodyText(), " ");
    EXPECT_EQ(shown->contentLayoutStyle(), 1);
    // The wrapper holds the pane's own view as its content. Its title and body are a single space
    // each, not empty strings.
    EXPECT_EQ(shown->contentView(), &world.pane(kFirst)->view());
    // The pane's first text field takes the keyboard.
    EXPECT_EQ(controller->setupWindow()->firstResponder(), driver.find("TermOfAddress.field"));
}

}  // namespace
}  // namespace windowtest
