// The greeting before the first pane: when it is shown (with its log
// line), the button that follows the language on screen, the end after two
// minutes, the person's press, and a display change while it is up.

#include "ShieldsTestSupport.h"

#include "platform/foundation/StringTable.h"
#include "platform/greeting/BookendViewProvider.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/greeting/GreetingWindow.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

#include <chrono>

namespace shieldstest {
namespace {

using namespace std::chrono_literals;
using platform::greeting::BookendViewProvider;
using platform::greeting::WelcomeView;

// Starts setup with the language chooser not yet seen, so that the greeting window comes up first,
// and then ends it by time or by a press. Either way the welcome view fades out before the
// greeting is dismissed, and only then does the setup window get its container, which is how the
// tests recognise the hand-over. The provider that cycles through the languages and the welcome
// view with the button live in the shared bookends object, so they can outlast the window that
// shows them.
class GreetingScreenTest : public ShieldsTest {
protected:
    // The greeting is over and the setup window took over.
    bool setupWindowTookOver() const { return controller->containerView() != nullptr; }
};

// One start-up situation with the decision and the log line expected for it.
struct HelloCase {
    HXPrimaryType primary;
    HXSecondaryType secondary;
    bool languageChooserSeen;
    bool shown;
    const char* line;
};

TEST_F(GreetingScreenTest, ShownOnlyOnAFirstBootNotGreetedBefore) {
    const HelloCase cases[] = {
        {HXPrimaryType::Pelwick, HXSecondaryType::ResumeDrummet, false, false,
         "Skipping hello because secondary type is resume drummet"},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::None, false, false, "Skipping hello because not running as pelwick"},
        {HXPrimaryType::MigrationDrummet, HXSecondaryType::None, false, false,
         "Skipping hello because not running as pelwick"},
        {HXPrimaryType::Pelwick, HXSecondaryType::None, true, false, "Skipping hello because it was seen already"},
        {HXPrimaryType::Pelwick, HXSecondaryType::None, false, true, "Showing hello "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Set before the state and the controllers are built, so each row is decided on its own
        // value and not on the one left by the row before.
        setLanguageChooserSeen(c.languageChooserSeen);
        makeState(c.primary, c.secondary);
        makeControllers();
        capture.clear();
        EXPECT_EQ(greeting->shouldShowHello(), c.shown);
        // The whole log is compared, not searched: one decision writes exactly one line, so a
        // second reason or a repeated line fails. The space at the end of "Showing hello " counts
        // too.
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.line});
    }
}

TEST_F(GreetingScreenTest, TheGreetingComesBeforeTheSetupWindow) {
    setLanguageChooserSeen(false);
    start();
    auto* hello = greeting->helloWindow();
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(hello->isVisible());
    EXPECT_EQ(hello->frame(), mainFrame());
    EXPECT_EQ(hello->accessibilityLabel(), "HELLO_ACCESSIBILITY_LABEL");
    EXPECT_EQ(driver.keyWindow(), hello);
    // The greeting must lie above the main shield, which would otherwise cover it.
    EXPECT_GT(hello->level(), mainShield()->level());
    EXPECT_FALSE(setupWindowTookOver());
    ASSERT_TRUE(bookends->welcomeView && bookends->bookendViewProvider);
    EXPECT_TRUE(bookends->bookendViewProvider->isAnimating());
    EXPECT_EQ(bookends->bookendViewProvider->view()->frame().size, mainFrame().size);
    EXPECT_EQ(bookends->bookendViewProvider->view()->window(), hello);
    EXPECT_EQ(bookends->welcomeView->window(), hello);
}

TEST_F(GreetingScreenTest, TheButtonFollowsTheLanguageOnScreen) {
    // Set before start(), because the preferred language has to be first in the provider's list
    // when the greeting begins.
    platform::StringTable::setPreferredLanguages({"de-DE"});
    setLanguageChooserSeen(false);
    start();
    auto provider = bookends->bookendViewProvider;
    ASSERT_EQ(provider->languages().front(), "de-DE");
    EXPECT_EQ(bookends->welcomeView->buttonLabel(), "Weiter");
    driver.advance(BookendViewProvider::kCycleDuration);
    // One cycle moves on by one language. The expected label is looked up for whatever language is
    // second, so the test does not depend on the order of the rest of the list.
    EXPECT_EQ(provider->currentLanguage(), provider->languages()[1]);
    EXPECT_EQ(bookends->welcomeView->buttonLabel(),
              platform::greeting::GreetingTexts::find(provider->languages()[1])->continueTitle);
    // A right-to-left language writes the label that way.
    while (provider->currentLanguage() != "ar") driver.advance(BookendViewProvider::kCycleDuration);
    EXPECT_EQ(bookends->welcomeView->buttonWritingDirection(), platform::greeting::WritingDirection::RightToLeft);
}

TEST_F(GreetingScreenTest, WithNobodyPressingItEndsAfterTheCycleThatFinishesAfterTwoMinutes) {
    setLanguageChooserSeen(false);
    start();
    const auto began = platform::Clock::current().now();
    // Stays empty until the dismissal is posted, so the check below can tell "not dismissed" from
    // "dismissed after no time".
    std::optional<platform::Duration> dismissedAfter;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::greeting::GreetingWindow::kDidDismissNotification, nullptr,
        [&](const platform::Notification&) { dismissedAfter = platform::Clock::current().now() - began; });
    EXPECT_TRUE(greeting->hasHelloAnimationTimer());
    driver.advance(119s);
    // 119 s is one second short of the limit: no end is asked for and the window stays. The next
    // second reaches 120 s, which sets the flag and drops the timer but does not close the window
    // yet.
    EXPECT_FALSE(greeting->shouldEndHelloAnimation());
    EXPECT_TRUE(greeting->helloWindow()->isVisible());
    driver.advance(1s);
    EXPECT_TRUE(greeting->shouldEndHelloAnimation());
    EXPECT_FALSE(greeting->hasHelloAnimationTimer());
    // At most one more cycle and the fade of the welcome view.
    driver.advance(BookendViewProvider::kCycleDuration + WelcomeView::kAnimateOutDuration);
    ASSERT_TRUE(dismissedAfter);
    // The end is asked for at 120 s and the fade comes after it, so the dismissal cannot be
    // earlier than the sum of both. The advance above sets the upper limit, with one cycle more.
    EXPECT_GE(*dismissedAfter, 120s + WelcomeView::kAnimateOutDuration);
    EXPECT_FALSE(greeting->helloWindow()->isVisible());
    EXPECT_TRUE(setupWindowTookOver());
    EXPECT_EQ(bookends->welcomeView, nullptr);
    // The provider stays until the closing screen replaces it.
    EXPECT_NE(bookends->bookendViewProvider, nullptr);
}

TEST_F(GreetingScreenTest, PressingContinueDismissesTheGreeting) {
    setLanguageChooserSeen(false);
    start();
    ASSERT_TRUE(driver.press(WelcomeView::kButtonIdentifier));
    // The press only starts the fade; the setup window must not take over until it is finished.
    EXPECT_FALSE(setupWindowTookOver());
    driver.advance(WelcomeView::kAnimateOutDuration);
    EXPECT_TRUE(setupWindowTookOver());
    EXPECT_FALSE(greeting->helloWindow()->isVisible());
    EXPECT_FALSE(greeting->hasHelloAnimationTimer());
    // The timer is gone with it: nothing happens at two minutes.
    driver.advance(130s);
    EXPECT_FALSE(greeting->shouldEndHelloAnimation());
}

TEST_F(GreetingScreenTest, ADisplayChangeRebuildsTheGreetingOnTheNewMainScreen) {
    setLanguageChooserSeen(false);
    start();
    // Kept here: the controller lets go of the window it replaces.
    auto first = std::static_pointer_cast<platform::ui::Window>(greeting->helloWindow()->shared_from_this());
    auto provider = bookends->bookendViewProvider;
    auto welcome = bookends->welcomeView;
    // One cycle is played first so that language and count differ from their starting values. A
    // provider restarted by the rebuild would be back at the first language and 0 cycles, and the
    // checks below would notice.
    driver.advance(BookendViewProvider::kCycleDuration);
    const int cycles = provider->finishedCycles();
    const auto language = provider->currentLanguage();

    app().setScreens({std::make_shared<platform::ui::Screen>("Big", platform::ui::Rect(0, 0, 2560, 1440), 5,
                                                             "00000000-0000-4000-8000-000000000005")});
    idle();
    auto* rebuilt = greeting->helloWindow();
    // The first window is kept alive by the test, so a different address really means a different
    // window.
    ASSERT_NE(rebuilt, first.get());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(rebuilt->isVisible());
    EXPECT_EQ(rebuilt->frame(), platform::ui::Rect(0, 0, 2560, 1440));
    // The same provider and welcome view, still going: not restarted.
    EXPECT_EQ(bookends->bookendViewProvider, provider);
    EXPECT_EQ(bookends->welcomeView, welcome);
    EXPECT_EQ(provider->currentLanguage(), language);
    EXPECT_EQ(provider->finishedCycles(), cycles);
    EXPECT_EQ(welcome->window(), rebuilt);

    // Counts instead of noting a yes: the window that was replaced must not post a dismissal
    // besides the one from the rebuilt window. The press also shows that the button still works
    // after its view has moved to another window.
    int dismissals = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::greeting::GreetingWindow::kDidDismissNotification, nullptr,
        [&](const platform::Notification&) { ++dismissals; });
    ASSERT_TRUE(driver.press(WelcomeView::kButtonIdentifier));
    driver.advance(WelcomeView::kAnimateOutDuration);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(setupWindowTookOver());
}

}  // namespace
}  // namespace shieldstest
