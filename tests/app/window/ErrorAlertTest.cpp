// Error alerts about a pane's settings, and the window's status displays.

#include "WindowTestSupport.h"

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

namespace windowtest {
namespace {

// Puts the first pane into the state in which an alert appears, buttons disabled and item
// completed, then answers the alert's sheet by button number and looks at what follows. An answer
// either gives the pane its buttons back, moves on without completing the item again, or goes to
// the dictionary's handler. Log lines tell which path was taken, the journal tells what the pane
// was asked to do, and completion counts show that no item ran twice. While a request is still
// running, a move-on has to wait, so those tests hold the completion and release it themselves.
class ErrorAlertTest : public ThreePaneWindowTest {
protected:
    // The first pane's settings failed: its item keeps the buttons disabled.
    void startWithFailedSettings() {
        startThree();
        world.script(kFirst).action = Action::KeepButtonsDisabled;
        ASSERT_TRUE(press("Next Button"));
        ASSERT_TRUE(pumpUntil([&] { return world.completions(kFirst) == 1; }));
        settle();
        // Drops what starting and pressing wrote, so that a later journal check sees only what the
        // alert caused.
        journal.clear();
    }

    // Null when no alert is up. The text and title helpers below use it unchecked, so a sheet must
    // be showing when they are called.
    platform::ui::Window* sheet() { return controller->setupWindow()->attachedSheet(); }

    // The view with the identifier in the sheet, or nullptr (no test failure).
    static platform::ui::View* findIn(platform::ui::View& root, const std::string& identifier) {
        // Looks at the view itself first and then goes depth first through its subviews. The
        // pointer belongs to the view tree, so it must not be kept past the life of the sheet.
        if (root.accessibilityIdentifier() == identifier) return &root;
        for (const auto& sub : root.subviews()) {
            if (auto* found = findIn(*sub, identifier)) return found;
        }
        return nullptr;
    }

    std::vector<std::string> alertButtons() {
        std::vector<std::string> titles;
        // Counts up from 1 until a number has no button. With two buttons the lookup of "Alert
        // Button 3" gives null, the cast of null stays null, and the two titles are returned in
        // order.
        for (int i = 1;; ++i) {
            auto* b = dynamic_cast<platform::ui::Button*>(
                findIn(*sheet()->contentView(), "Alert Button " + std::to_string(i)));
            if (!b) return titles;
            titles.push_back(b->title());
        }
    }

    std::string alertText(const char* identifier) {
        auto* field = dynamic_cast<platform::ui::TextField*>(findIn(*sheet()->contentView(), identifier));
        return field ? field->stringValue() : std::string("(none)");
    }

    // Presses the alert's button `n` (from 1) and lets the answer run.
    void answer(int n, bool settleAfter = true) {
        ASSERT_NE(sheet(), nullptr);
        auto* b = dynamic_cast<platform::ui::Button*>(
            findIn(*sheet()->contentView(), "Alert Button " + std::to_string(n)));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->performClick());
        // A caller that holds a completion back passes false and drains the queue instead, because
        // the request cannot come to its end until the test releases it.
        if (settleAfter) settle();
    }

    bool buttonsEnabled() { return controller->currentViewController()->controlsEnabled(); }

    // Continue is pressed on an alert shown while the first item is still
    // completing (its completion is kept for the test to release).
    void answerContinueWhileTheFirstItemCompletes() {
        startThree();
        world.script(kFirst).holdCompletion = true;
        ASSERT_TRUE(press("Next Button"));
        ASSERT_TRUE(pumpUntil([&] { return world.hasHeldCompletion(kFirst); }));
        // The alert is shown and answered while the first item's request is still open, so on
        // return the move-on is pending and the pane has not changed. The test then decides how
        // the item ends.
        controller->showErrorWithDictionary({}, true);
        drain();
        answer(1, false);
        drain();
    }
};

TEST_F(ErrorAlertTest, AnEmptyDictionaryThatMayMoveOnOffersContinueAndTryAgain) {
    startWithFailedSettings();
    controller->showErrorWithDictionary({}, true);
    settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Continue", "Try Again"}));
    EXPECT_EQ(alertText("Alert Message"), "");
    EXPECT_EQ(alertText("Alert Informative Text"), "(none)");
    // Setup runs with nobody logged in, so the sheet must be allowed on screen in that state.
    EXPECT_TRUE(sheet()->canBecomeVisibleWithoutLogin());
    EXPECT_TRUE(logged("Showing error alert with dictionary: {}"));

    // Continue moves on without asking the item again.
    answer(1);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_TRUE(logged("User pressed primary button from error alert"));
    EXPECT_TRUE(logged("Called _showNextPane via error alert"));
    // Still the one completion from the failed attempt: Continue shows the next pane directly and
    // does not go through the item again.
    EXPECT_EQ(world.completions(kFirst), 1u);
}

TEST_F(ErrorAlertTest, TryAgainStopsThePanesSettingsDisplayAndGivesTheButtonsBack) {
    startWithFailedSettings();
    controller->showErrorWithDictionary({}, true);
    settle();
    answer(2);
    EXPECT_TRUE(logged("User pressed secondary button from error alert"));
    EXPECT_TRUE(journal.contains("TermOfAddress stopSettingsApplicationUI"));
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_EQ(current(), "TermOfAddress");
}

// With one button, Try Again is button 1 and takes the "only button" path. It gives the buttons
// back but does not ask the pane to stop its settings display, unlike Try Again as the second
// button.
TEST_F(ErrorAlertTest, AnAlertThatMayNotMoveOnOffersOnlyTryAgain) {
    startWithFailedSettings();
    controller->showErrorWithDictionary({}, false);
    settle();
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Try Again"}));
    answer(1);
    EXPECT_TRUE(logged("User pressed only button from error alert"));
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(journal.contains("TermOfAddress stopSettingsApplicationUI"));
    EXPECT_EQ(current(), "TermOfAddress");
}

TEST_F(ErrorAlertTest, CustomButtonsWithoutMovingOnAllGiveTheButtonsBack) {
    for (int pressed : {1, 2, 3}) {
        SCOPED_TRACE(pressed);
        // The window is started in the first pass only; the later passes go on with the same
        // controller and pane.
        if (!controller) startWithFailedSettings();
        PelwickErrorAlertDictionary dictionary;
        dictionary.title = "The network could not be joined";
        dictionary.body = "Check the password.";
        dictionary.buttons = std::vector<std::string>{"OK", "Other Network", "Help"};
        controller->showErrorWithDictionary(dictionary, false, 2);
        settle();
        EXPECT_EQ(alertButtons(), (std::vector<std::string>{"OK", "Other Network", "Help"}));
        EXPECT_EQ(alertText("Alert Message"), "The network could not be joined");
        EXPECT_EQ(alertText("Alert Informative Text"), "Check the password.");
        answer(pressed);
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_EQ(current(), "TermOfAddress");
        // The answer has just enabled the buttons. They are disabled again so that the next pass
        // proves its own answer enables them.
        controller->_disableButtonNavigation();
    }
    EXPECT_TRUE(logged("Showing error alert with dictionary: {body = <private>; buttons = <private>; "
                       "title = <private>;}"));
}

// Without a handler only the first two buttons have a meaning here. The third closes nothing off
// and opens nothing: the buttons stay disabled, the pane stays, and neither answer is logged.
TEST_F(ErrorAlertTest, AThirdButtonWithoutAHandlerDoesNothing) {
    startWithFailedSettings();
    PelwickErrorAlertDictionary dictionary;
    dictionary.buttons = std::vector<std::string>{"Continue", "Try Again", "Learn More"};
    controller->showErrorWithDictionary(dictionary, true);
    settle();
    answer(3);
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_EQ(current(), "TermOfAddress");
    EXPECT_FALSE(logged("User pressed primary button from error alert"));
    EXPECT_FALSE(logged("User pressed secondary button from error alert"));
}

TEST_F(ErrorAlertTest, AHandlerDecidesAloneAndMayMoveOn) {
    startWithFailedSettings();
    std::vector<long> answers;
    std::function<void()> kept;
    PelwickErrorAlertDictionary dictionary;
    dictionary.buttons = std::vector<std::string>{"Shut Down", "Cancel"};
    // The handler gets the answer and a function that moves on. It keeps the function and does not
    // call it, so the test can check that nothing happens until it is called.
    dictionary.completionHandler = [&](long answer, std::function<void()> moveOn) {
        answers.push_back(answer);
        kept = std::move(moveOn);
    };
    controller->showErrorWithDictionary(dictionary, true);
    settle();
    EXPECT_TRUE(logged("Showing error alert with dictionary: {buttons = <private>; completionHandler = <block>;}"));
    answer(2);
    EXPECT_EQ(answers, std::vector<long>{1001});
    EXPECT_TRUE(logged("Performing custom completion from error alert"));
    // The alert was allowed to move on and the second button would normally enable the buttons,
    // yet neither happens: with a handler the default answers are left out.
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_EQ(current(), "TermOfAddress");

    // The handler moves on later, from another thread.
    std::thread([&] { kept(); }).join();
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 1u);
}

TEST_F(ErrorAlertTest, ThePanesAnswerDecidesWhetherTheAlertMayMoveOn) {
    startWithFailedSettings();
    // A pane without an answer lets the alert move on.
    controller->showErrorWithDictionary(PelwickErrorAlertDictionary{});
    settle();
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Continue", "Try Again"}));
    answer(2);

    world.pane(kFirst)->script().allowsErrorAlertToSkip = false;
    // The Try Again just before enabled the buttons; without disabling them here the last check
    // would pass whatever the second alert did.
    controller->_disableButtonNavigation();
    controller->showErrorWithDictionary(PelwickErrorAlertDictionary{});
    settle();
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Try Again"}));
    answer(1);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(ErrorAlertTest, ASecondAlertWaitsForTheFirst) {
    startWithFailedSettings();
    PelwickErrorAlertDictionary first;
    first.title = "First";
    PelwickErrorAlertDictionary second;
    second.title = "Second";
    controller->showErrorWithDictionary(first, false);
    controller->showErrorWithDictionary(second, false);
    settle();
    EXPECT_EQ(alertText("Alert Message"), "First");
    answer(1);
    // Answering the first alert brings up the second within the same settle(), so the sheet is
    // there again and the numbering starts at 1 once more.
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(alertText("Alert Message"), "Second");
    answer(1);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(loggedCount("User pressed only button from error alert"), 2u);
}

// An alert answered while the item is still completing: its move-on waits
// for the request to end and goes ahead only if the pane is still shown.
TEST_F(ErrorAlertTest, AMoveOnDuringARequestWaitsForItsEnd) {
    // An ASSERT inside a helper leaves only the helper. This wrapper ends the test too, so it does
    // not go on with a window that was never set up.
    ASSERT_NO_FATAL_FAILURE(answerContinueWhileTheFirstItemCompletes());
    EXPECT_EQ(current(), "TermOfAddress");

    // The item keeps the buttons disabled: the waiting move-on goes ahead.
    world.releaseCompletion(kFirst, Action::KeepButtonsDisabled);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(world.completions(kFirst), 1u);
}

TEST_F(ErrorAlertTest, AMoveOnFromAPaneThatWasLeftMeanwhileIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(answerContinueWhileTheFirstItemCompletes());
    // The item moves on by itself: the alert's move-on must not skip a pane.
    world.releaseCompletion(kFirst, Action::Forward);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    settle();
    EXPECT_EQ(current(), "Accessibility");
    // The item's own move led to the second pane. Had the alert's move-on been carried out as
    // well, the third pane would have been made.
    EXPECT_EQ(world.paneIfMade(kThird), nullptr);
    EXPECT_TRUE(logged("Ignoring an error alert's move on from TermOfAddress, which is no longer shown"));
    // Dropping the waiting move-on must also leave the busy flag clear, or later requests would be
    // turned away.
    EXPECT_FALSE(controller->processingUserInputForFlowNavigation());
}

TEST_F(ErrorAlertTest, TheStatusTextShowsWhileTheButtonsAreDisabled) {
    start({kFirst, kSecond});
    world.pane(kFirst)->script().statusText = "Applying settings…";
    world.script(kFirst).holdCompletion = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return world.hasHeldCompletion(kFirst); }));
    auto container = controller->containerView();
    EXPECT_EQ(container->statusText(), "Applying settings…");
    EXPECT_FALSE(container->isSpinnerShowing());
    // The text appears at once, the spinner only after a delay: not yet at the start, but there
    // once 300 ms have passed. Both are gone when the next pane is idle.
    driver.advance(std::chrono::milliseconds(300));
    drain();
    EXPECT_TRUE(container->isSpinnerShowing());
    world.releaseCompletion(kFirst, Action::Forward);
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(container->statusText(), "");
    EXPECT_FALSE(container->isSpinnerShowing());
}

TEST_F(ErrorAlertTest, StoppingTheSettingsDisplayWithoutTheBackStateLeavesTheBackButton) {
    start({kFirst, kSecond});
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // Disabled by hand, so the two calls below differ visibly: with false the button stays as it
    // is, with true it is enabled and shown again.
    button("Previous Button").enabled.set(false);
    controller->stopSettingsApplicationUI(controller->currentViewController(), false);
    settle();
    EXPECT_FALSE(button("Previous Button").enabled());
    EXPECT_TRUE(journal.contains("Accessibility stopSettingsApplicationUI"));
    controller->stopSettingsApplicationUI(controller->currentViewController(), true);
    settle();
    EXPECT_TRUE(button("Previous Button").enabled());
    EXPECT_FALSE(button("Previous Button").hidden());
}

}  // namespace
}  // namespace windowtest
