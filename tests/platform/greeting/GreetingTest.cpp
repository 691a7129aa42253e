// The greeting animation provider, the welcome view and the greeting window.

#include "platform/greeting/BookendViewProvider.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/greeting/GreetingWindow.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::greeting {
namespace {

// Each test runs on a fresh fixture, so the event log starts empty and no animation carries over.
// Time moves on through driver.advance(), which lets a test step over whole animation cycles.
class GreetingTest : public ::testing::Test {
protected:
    ui::UITestDriver driver;
    std::vector<std::string> events;

    // The lambdas hold the fixture's `this`, so a provider made with them must not call back once
    // the fixture is gone. The entries read "begin", "show <language>" and "finish", so one list
    // shows both which callbacks ran and in what order.
    BookendCallbacks recording() {
        BookendCallbacks callbacks;
        callbacks.willBegin = [this] { events.push_back("begin"); };
        callbacks.didFinish = [this] { events.push_back("finish"); };
        callbacks.uiUpdate = [this](const std::string& language) { events.push_back("show " + language); };
        return callbacks;
    }
};

TEST_F(GreetingTest, TheGreetingShowsItsFirstLanguagesFirstThenTheRestRoundAndRound) {
    auto provider = BookendViewProvider::make(BookendKind::Greeting, {"fr-CA", "xx", "fr"}, recording());
    const auto& languages = provider->languages();
    // The counts match because "fr-CA" takes the place of the table's "fr" instead of joining it,
    // and "xx" adds nothing.
    ASSERT_EQ(languages.size(), GreetingTexts::languages().size());
    EXPECT_EQ(languages[0], "fr-CA");
    EXPECT_EQ(languages[1], "en");  // "fr" is there already as fr-CA; "xx" is unknown
    EXPECT_EQ(std::count(languages.begin(), languages.end(), "fr"), 0);

    auto view = provider->view();
    provider->startAnimation();
    // Both entries are there before time has moved: startAnimation() itself calls willBegin and
    // then shows the first language.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "show fr-CA"}));
    EXPECT_EQ(provider->currentText(), "bonjour");
    driver.advance(BookendViewProvider::kCycleDuration);
    // One cycle later the first language has finished before the second is shown. There is no
    // second "begin", since that marks the start of the run and not of each language.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "show fr-CA", "finish", "show en"}));
    // When the view has no field of that name the comparison gets an empty string and fails, so a
    // missing field shows up as a failed check.
    EXPECT_EQ(driver.findIn(*view, "BookendWord") ? dynamic_cast<ui::TextField*>(driver.findIn(*view, "BookendWord"))
                                                        ->stringValue()
                                                  : "",
              "hello");
    // Round the whole list and back to the first.
    driver.advance(BookendViewProvider::kCycleDuration * static_cast<int>(languages.size() - 1));
    // One cycle had already passed, so with n languages this makes 1 + (n - 1) = n steps, which
    // wraps round to index 0.
    EXPECT_EQ(provider->currentLanguage(), "fr-CA");
    provider->stopAnimation();
    events.clear();
    // The log was cleared after the stop, so a step that was still scheduled would leave an entry
    // here.
    driver.advance(BookendViewProvider::kCycleDuration * 3);
    EXPECT_TRUE(events.empty());
}

TEST_F(GreetingTest, TheClosingKindPlaysOneLanguageOnce) {
    auto provider = BookendViewProvider::make(BookendKind::Closing, {"de-AT"}, recording());
    EXPECT_EQ(provider->languages(), std::vector<std::string>{"de-AT"});
    provider->startAnimation();
    EXPECT_EQ(provider->currentText(), "willkommen");
    // Three cycles go by although one is enough to finish. A closing that looped like the greeting
    // would log more "show" and "finish" entries.
    driver.advance(BookendViewProvider::kCycleDuration * 3);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "show de-AT", "finish"}));
    EXPECT_FALSE(provider->isAnimating());
    // With no known language left, the list falls back to English and is not empty. The callbacks
    // are left unset here because the animation is not started.
    EXPECT_EQ(BookendViewProvider::make(BookendKind::Closing, {"xx"}, {})->languages(), std::vector<std::string>{"en"});
}

// Covers a callback that calls back into the provider that is calling it. The stop made inside
// willBegin must win over the start in progress, and the provider must still be able to start
// later.
TEST_F(GreetingTest, StoppingInsideWillBeginDefersTheAnimation) {
    // Declared ahead of the callbacks because willBegin captures it by reference. It is still null
    // when make() takes the callbacks and is filled in before startAnimation() can use it.
    std::shared_ptr<BookendViewProvider> provider;
    int begins = 0;
    BookendCallbacks callbacks = recording();
    // Replaces the recorder's own willBegin, which is why "begin" is missing from the events
    // expected below. The counter makes only the first start stop itself.
    callbacks.willBegin = [&] {
        if (++begins == 1) provider->stopAnimation();
    };
    provider = BookendViewProvider::make(BookendKind::Closing, {"en"}, callbacks);
    provider->startAnimation();
    EXPECT_FALSE(provider->isAnimating());
    EXPECT_FALSE(provider->currentLanguage());
    // A full cycle passes to show that the stopped start does not resume by itself; it takes the
    // second startAnimation() to show anything.
    driver.advance(BookendViewProvider::kCycleDuration);
    EXPECT_TRUE(events.empty());
    provider->startAnimation();
    EXPECT_EQ(begins, 2);
    driver.advance(BookendViewProvider::kCycleDuration);
    EXPECT_EQ(events, (std::vector<std::string>{"show en", "finish"}));
}

TEST_F(GreetingTest, DroppingTheProviderEndsItsAnimation) {
    auto provider = BookendViewProvider::make(BookendKind::Greeting, {"en"}, recording());
    provider->startAnimation();
    provider.reset();
    // Cleared after the provider is dropped, so the check covers only callbacks that arrive later,
    // from a timer that outlived its provider.
    events.clear();
    driver.advance(BookendViewProvider::kCycleDuration * 2);
    EXPECT_TRUE(events.empty());
}

TEST_F(GreetingTest, TheProvidersTableFallsBackToEnglish) {
    // The region is not needed for a match: "de-CH" gets the German text. A language the table
    // does not know gets the English one, while an unknown key gives no string even for English.
    EXPECT_EQ(GreetingTexts::localizedString("CONTINUE_BUTTON", "de-CH"), "Weiter");
    EXPECT_EQ(GreetingTexts::localizedString("CONTINUE_BUTTON", "tlh"), "Continue");
    EXPECT_FALSE(GreetingTexts::localizedString("OTHER", "en"));
    EXPECT_EQ(GreetingTexts::writingDirection("he-IL"), WritingDirection::RightToLeft);
    EXPECT_EQ(GreetingTexts::writingDirection("tlh"), WritingDirection::LeftToRight);
}

// Follows a dismissal from the button press, through the view's animation and its notification, to
// the window hiding itself. Nothing here tells the window to close.
TEST_F(GreetingTest, TheWelcomeViewAnimatesOutOnceAndTellsItsWindow) {
    const auto& screen = *driver.app().screens().front();
    auto window = std::make_shared<GreetingWindow>(screen);
    EXPECT_EQ(window->frame(), screen.frame());
    EXPECT_TRUE(window->canBecomeKey());
    auto welcome = std::make_shared<WelcomeView>();
    welcome->configure();
    welcome->setButtonLabel("Continue", WritingDirection::LeftToRight);
    window->sharedContentView()->addSubview(welcome);
    window->makeKeyAndOrderFront();
    // The layout has to settle before the frames are read.
    driver.runUntilIdle();
    // Full height, the button near the bottom.
    EXPECT_EQ(welcome->frame().height(), screen.frame().height());
    EXPECT_EQ(welcome->frame().width(), WelcomeView::kWidth);
    // A button near the bottom has a minY above half the height, so y grows downwards in window
    // coordinates.
    EXPECT_GT(welcome->button()->frameInWindow().minY(), screen.frame().height() / 2);

    int welcomeDismissals = 0;
    int windowDismissals = 0;
    auto a = NotificationCenter::defaultCenter().addObserver(
        WelcomeView::kDidDismissNotification, nullptr, [&](const Notification& n) {
            EXPECT_EQ(n.sender, welcome.get());
            ++welcomeDismissals;
        });
    auto b = NotificationCenter::defaultCenter().addObserver(
        GreetingWindow::kDidDismissNotification, nullptr, [&](const Notification& n) {
            EXPECT_EQ(n.sender, window.get());
            ++windowDismissals;
        });
    ASSERT_TRUE(driver.press(WelcomeView::kButtonIdentifier));
    // Asked a second time before any time has passed. The press and this call together must give
    // one dismissal, not two.
    welcome->animateOut();
    // The view posts its notification when the animation ends, not when it begins.
    EXPECT_EQ(welcomeDismissals, 0);
    driver.advance(WelcomeView::kAnimateOutDuration);
    EXPECT_EQ(welcomeDismissals, 1);
    // The window answers the view's notification within the same advance, so both counts are
    // checked without running the loop again.
    EXPECT_EQ(windowDismissals, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isDismissed());
}

TEST_F(GreetingTest, AWelcomeViewElsewhereLeavesTheWindowAlone) {
    auto window = std::make_shared<GreetingWindow>(*driver.app().screens().front());
    window->makeKeyAndOrderFront();
    // This view is never added to the window. Its dismissal goes through the same notification
    // centre, so the window has to tell its own welcome view from another one.
    auto stray = std::make_shared<WelcomeView>();
    stray->configure();
    stray->animateOut();
    driver.advance(WelcomeView::kAnimateOutDuration);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isDismissed());
    // Nothing has dismissed the window, so the test takes it off screen itself.
    window->orderOut();
}

TEST_F(GreetingTest, TheSpinnerShowsAndHides) {
    WelcomeView unconfigured;
    // Before configure() the call is accepted and does nothing, so callers need not check the
    // order first.
    unconfigured.showSpinner();
    EXPECT_FALSE(unconfigured.isSpinnerShowing());
    auto welcome = std::make_shared<WelcomeView>();
    welcome->configure();
    welcome->showSpinner();
    EXPECT_TRUE(welcome->isSpinnerShowing());
    welcome->hideSpinner();
    EXPECT_FALSE(welcome->isSpinnerShowing());
}

}  // namespace
}  // namespace platform::greeting
