// The closing screen at the end of setup: its skip rules, the final desktop
// picture, the cross-fade (once), the button and announcement that wait for
// the welcome animation, a display change while it is up, the per-user run's
// use of the main shield, and the exit.

#include "ShieldsTestSupport.h"

#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/greeting/BookendViewProvider.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/ui/Screen.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeWareportManager.h"

#include <chrono>

namespace shieldstest {
namespace {

using namespace std::chrono_literals;
using platform::greeting::BookendViewProvider;
using platform::greeting::WelcomeView;

using FakeWareport = fakes::FakeWareportManager;
using FakeAutoAdvance = fakes::FakeAutoAdvanceManager;
using FakeSkipKeys = fakes::FakeMDMSkipKeyManager;

// Runs the closing controller against a driven clock and checks what it leaves in the log, the
// windows and the shared bookends object. prepareToExit() fetches the picture, puts up the welcome
// window and starts the cross-fade; when the fade ends, the welcome animation begins.
// readyToExit() is the second half: with the screen skipped it quits at once, otherwise it brings
// the button and the announcement as soon as the first animation cycle is over. The two calls can
// meet the animation in either order, so tests must idle() and advance the driver in the order the
// stages depend on each other.
class ClosingScreensTest : public ShieldsTest {
protected:
    void startFirstBoot() {
        start();
        idle();
    }
    // Returns a copy of the list held by the process-wide announcer, so a test that expects
    // exactly one entry also relies on the list being empty when it starts.
    std::vector<platform::accessibility::Announcement> announcements() const {
        return platform::accessibility::AccessibilityAnnouncer::shared().announcements();
    }
    // Through the picture, the cross-fade and the welcome animation.
    void playClosingScreen() {
        closing->prepareToExit();
        // The fade begins only once the queued picture and window work has run, so idle() has to
        // come before time is advanced; otherwise the fade's duration would pass with nothing to
        // fade.
        idle();
        driver.advance(PelwickClosingScreensController::kCrossFadeDuration);
        driver.advance(BookendViewProvider::kCycleDuration);
    }
};

TEST_F(ClosingScreensTest, EachSkipRuleLeavesTheClosingScreenOutAndQuitsAtOnce) {
    // One row per rule. The expected log line also names the row in failure messages, and fields
    // left out keep defaults under which the other rules do not apply.
    struct Case {
        const char* line;
        // Called after makeState(), so a lambda that touches the state reaches the one built for
        // its own row, not the one of the row before.
        std::function<void()> arrange;
        HXSecondaryType secondary = HXSecondaryType::None;
        bool withFlow = false;
        // The store hand-off needs the per-user agent of the per-user run.
        HXPrimaryType primary = HXPrimaryType::Pelwick;
    };
    auto wareport = std::make_shared<FakeWareport>();
    auto autoAdvance = std::make_shared<FakeAutoAdvance>();
    auto skipKeys = std::make_shared<FakeSkipKeys>();
    const Case cases[] = {
        {"Skipping Welcome to Kivo due to not having a first flow item", [] {}, HXSecondaryType::None, true},
        {"Skipping Welcome to Kivo due to wareport needing to run",
         [&] {
             wareport->answers.set("wareportWillLaunch", true);
             state->setWareportManager(wareport);
         },
         HXSecondaryType::None, false, HXPrimaryType::MiniDrummet},
        {"Skipping Welcome to Kivo due to ForceMDMDrummet", [] {}, HXSecondaryType::ForceMDMEnrollment},
        {"Skipping Welcome to Kivo due to MDMMigration", [] {}, HXSecondaryType::MDMMigration},
        {"Skipping Welcome to Kivo due to auto advance",
         [&] {
             autoAdvance->active = true;
             state->setAutoAdvanceManager(autoAdvance);
         }},
        {"Skipping Welcome to Kivo due to Zelt",
         [&] {
             skipKeys->skipped = {PelwickSkipKey::Welcome};
             state->setMdmSkipKeyManager(skipKeys);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The delegate is shared by the rows, so its count starts again at 0 for each; without
        // this the second row would end at 2 instead of 1.
        appDelegate->quits = 0;
        makeState(c.primary, c.secondary);
        makeControllers(c.withFlow);
        c.arrange();
        // Cleared last, after the set-up calls, so that the line found below comes from the skip
        // decision itself.
        capture.clear();
        EXPECT_TRUE(closing->shouldSkipWelcomeToKivo());
        EXPECT_TRUE(logged(c.line));
        controller->prepareToExit();
        // Gives queued work its chance to run, so the missing window and the zero wallpaper
        // requests mean that nothing was started, not that it is still to come.
        idle();
        EXPECT_EQ(closing->welcomeWindow(), nullptr);
        EXPECT_EQ(pictures->wallpaperRequests(), 0);
        // The quit is counted with no idle() or advance in between: with nothing on screen to wait
        // for, it has to happen inside this call.
        controller->readyToExit();
        EXPECT_EQ(appDelegate->quits.load(), 1);
    }
}

TEST_F(ClosingScreensTest, TheClosingScreenCrossFadesInOverTheFinalPicture) {
    startFirstBoot();
    closing->prepareToExit();
    // Both lines are looked up before idle(): the request and its answer are already logged when
    // prepareToExit() returns, while the window is looked for only after the queue has run.
    EXPECT_TRUE(logged("Fetching wallpaper for displayID: 1"));
    EXPECT_TRUE(logged("Received wallpaper"));
    idle();
    auto* welcomeWindow = closing->welcomeWindow();
    ASSERT_NE(welcomeWindow, nullptr);
    EXPECT_NE(welcomeWindow, mainShield());
    EXPECT_EQ(welcomeWindow->frame(), mainFrame());
    EXPECT_TRUE(welcomeWindow->isVisible());
    EXPECT_EQ(driver.keyWindow(), welcomeWindow);
    // The picture is brought to the size of the main screen's frame, which is also the frame of
    // the window that shows it.
    ASSERT_TRUE(closing->welcomeBackgroundImage());
    EXPECT_EQ(closing->welcomeBackgroundImage()->size(), mainFrame().size);
    auto provider = bookends->bookendViewProvider;
    auto welcome = bookends->welcomeView;
    ASSERT_TRUE(provider && welcome);
    EXPECT_EQ(provider->kind(), platform::greeting::BookendKind::Closing);
    EXPECT_EQ(provider->languages(), std::vector<std::string>{"en"});
    // Handed over from a work queue.
    ASSERT_TRUE(waitForWork([&] { return provider->backgroundData().has_value(); }));
    EXPECT_EQ(provider->backgroundData().value().name(), "picture-1");

    // The animation is about to begin: the cross-fade.
    EXPECT_TRUE(logged("Beginning window animation"));
    EXPECT_EQ(mainShield()->currentStyle(), ShieldWindow::WallpaperStyle::drummetEnd);
    EXPECT_EQ(setupWindow()->contentView()->alpha(), 0.0);
    // alpha() is the value the fade is heading for and is 1.0 from the start; presentationAlpha()
    // is what is on screen now. With no time advanced yet the view is still under 0.1, which shows
    // that it fades in and does not jump.
    EXPECT_EQ(welcome->alpha(), 1.0);
    EXPECT_LT(welcome->presentationAlpha(), 0.1);
    // Turns true only at the end of the fade. A display change relies on this flag to choose
    // between a plain rebuild and an instant swap.
    EXPECT_FALSE(closing->finishedPreparingWelcomeAnimation());
    driver.advance(PelwickClosingScreensController::kCrossFadeDuration);
    EXPECT_TRUE(logged("Window animation completed. Beginning welcome animation"));
    EXPECT_TRUE(closing->finishedPreparingWelcomeAnimation());
    EXPECT_TRUE(provider->isAnimating());
    EXPECT_EQ(loggedCount("Beginning window animation"), 1u);
    EXPECT_FALSE(welcome->isSpinnerShowing());
    // readyToExit() is not called in this test, so the end of the first cycle brings the spinner
    // and not the button.
    driver.advance(BookendViewProvider::kCycleDuration);
    EXPECT_TRUE(logged("Animating welcome complete"));
    EXPECT_TRUE(welcome->isSpinnerShowing());
}

// Here setup is ready before the animation is. The request has to be remembered through the fade
// and one full cycle, then produce the button and exactly one announcement.
TEST_F(ClosingScreensTest, TheButtonAndAnnouncementWaitForTheWelcomeAnimation) {
    startFirstBoot();
    closing->prepareToExit();
    idle();
    controller->readyToExit();
    idle();
    EXPECT_NE(bookends->welcomeView->buttonLabel(), "GET_STARTED_BUTTON");
    EXPECT_TRUE(announcements().empty());
    driver.advance(PelwickClosingScreensController::kCrossFadeDuration);
    driver.advance(BookendViewProvider::kCycleDuration);
    idle();
    EXPECT_EQ(bookends->welcomeView->buttonLabel(), "GET_STARTED_BUTTON");
    ASSERT_EQ(announcements().size(), 1u);
    EXPECT_EQ(announcements()[0].text, "WELCOME_TO_KIVO_AX_HELP");
    EXPECT_EQ(announcements()[0].priority, platform::accessibility::AnnouncementPriority::High);
    // Offering the button does not quit by itself; that takes the press below.
    EXPECT_EQ(appDelegate->quits.load(), 0);

    // Getting started quits, with the main shield's wallpaper clear.
    ASSERT_TRUE(driver.press(WelcomeView::kButtonIdentifier));
    // The press starts the welcome view's fade-out and the quit follows at its end, so the time
    // has to be advanced before the count is read.
    driver.advance(WelcomeView::kAnimateOutDuration);
    EXPECT_EQ(appDelegate->quits.load(), 1);
    EXPECT_EQ(mainShield()->currentStyle(), ShieldWindow::WallpaperStyle::drummetEnd);
}

// The opposite order to the test before: the cycle is already over when readyToExit() comes, so
// idle() is enough and no more time has to pass. The announcement still comes once.
TEST_F(ClosingScreensTest, ReadyAfterTheAnimationOffersTheButtonAtOnce) {
    startFirstBoot();
    playClosingScreen();
    controller->readyToExit();
    idle();
    EXPECT_EQ(bookends->welcomeView->buttonLabel(), "GET_STARTED_BUTTON");
    EXPECT_EQ(announcements().size(), 1u);
}

TEST_F(ClosingScreensTest, WithoutAWallpaperTheDefaultPictureIsUsed) {
    pictures->failWallpaper = true;
    startFirstBoot();
    closing->prepareToExit();
    idle();
    EXPECT_TRUE(loggedFault("Error getting image: <Error domain: corvane.loginwindow.wallpaper, code 2>"));
    ASSERT_TRUE(closing->welcomeBackgroundImage());
    // The name is the same as in a run where the fetch succeeds, so the fault line above is what
    // tells the two apart.
    EXPECT_EQ(closing->welcomeBackgroundImage()->name(), "picture-1");

    // No lock-screen picture either: no background picture at all.
    pictures->without[1] = true;
    // The old controller is released first; a plain assignment would build the new one while the
    // old one still exists. failWallpaper is still set, so the new controller fails in both places
    // and must show its window without a picture.
    closing.reset();
    closing = std::make_shared<PelwickClosingScreensController>(controller, shields, bookends);
    closing->prepareToExit();
    idle();
    EXPECT_FALSE(closing->welcomeBackgroundImage());
    EXPECT_NE(closing->welcomeWindow(), nullptr);
}

TEST_F(ClosingScreensTest, ADisplayChangeRebuildsTheClosingScreenWithoutFadingIn) {
    startFirstBoot();
    closing->prepareToExit();
    idle();
    // Kept here: the controller lets go of the window it replaces.
    auto first = std::static_pointer_cast<platform::ui::Window>(closing->welcomeWindow()->shared_from_this());
    const auto big = std::make_shared<platform::ui::Screen>("Big", platform::ui::Rect(0, 0, 2560, 1440), 5,
                                                            "00000000-0000-4000-8000-000000000005");
    // No time has been advanced since the fade began, so this change arrives in the middle of it.
    // The window is rebuilt on the new screen, but without the instant swap, which is for a
    // finished fade.
    app().setScreens({big});
    idle();
    auto* second = closing->welcomeWindow();
    // The comparison holds because the test keeps the first window alive: a freed one could have
    // its address used again by the second.
    ASSERT_NE(second, first.get());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->frame(), big->frame());
    EXPECT_EQ(bookends->welcomeView->window(), second);
    EXPECT_FALSE(logged("Screen changed after welcome animation is ready, performing instant swap"));

    driver.advance(PelwickClosingScreensController::kCrossFadeDuration);
    EXPECT_TRUE(closing->finishedPreparingWelcomeAnimation());
    // The second change comes after the fade. The main screen stays the same and another is added
    // at x = 2560, right where the 2560-wide first one ends; even so the screen is rebuilt, now by
    // the instant swap.
    app().setScreens({app().screens()[0], std::make_shared<platform::ui::Screen>(
                                              "Side", platform::ui::Rect(2560, 0, 1280, 800), 6,
                                              "00000000-0000-4000-8000-000000000006")});
    idle();
    EXPECT_TRUE(logged("Screen changed after welcome animation is ready, performing instant swap"));
    EXPECT_EQ(bookends->welcomeView->alpha(), 1.0);
    EXPECT_EQ(bookends->bookendViewProvider->view()->alpha(), 1.0);
    // The cross-fade ran once for the whole process.
    EXPECT_EQ(loggedCount("Beginning window animation"), 1u);
    // And the group is left once: the button still arrives.
    driver.advance(BookendViewProvider::kCycleDuration);
    controller->readyToExit();
    idle();
    EXPECT_EQ(bookends->welcomeView->buttonLabel(), "GET_STARTED_BUTTON");
}

TEST_F(ClosingScreensTest, ThePerUserRunUsesTheMainShieldAsTheClosingWindow) {
    start(HXPrimaryType::MiniDrummet);
    closing->prepareToExit();
    idle();
    // On a first boot the closing window is separate from the shield. Here they are the same
    // window, so the shield itself must accept key status and accessibility to make the button
    // usable.
    EXPECT_EQ(closing->welcomeWindow(), mainShield());
    EXPECT_TRUE(mainShield()->shouldOverrideForAX());
    EXPECT_TRUE(mainShield()->canBecomeKey());
    EXPECT_EQ(bookends->welcomeView->window(), mainShield());
}

TEST_F(ClosingScreensTest, InternalBuildsLogTheWallpapersBytes) {
    platform::ui::Bitmap bitmap(2, 1);
    // Two pixels of four bytes make the 8 bytes logged. Their sum is 255 + 16 + 32 + 48 = 351, and
    // 351 / 8 = 43.875 is logged as 43, the fraction cut off.
    bitmap.pixels = {0xFF102030u, 0x00000000u};
    const auto image = platform::ui::Image::fromBitmap(bitmap);
    PelwickClosingScreensController::internalLogWallpaperImageData(image);
    EXPECT_TRUE(capture.texts().empty());
    setInternalBuild(true);
    PelwickClosingScreensController::internalLogWallpaperImageData(image);
    // (0xFF + 0x10 + 0x20 + 0x30) / 8 bytes.
    EXPECT_TRUE(logged("Wallpaper image data {length = 8}, average byte value 43"));
    // An empty bitmap has no bytes to average, so it takes a path of its own and the division by
    // the length is not reached.
    PelwickClosingScreensController::internalLogWallpaperImageData(platform::ui::Image::fromBitmap({}));
    EXPECT_TRUE(logged("Wallpaper image data {length = 0} has length zero"));
    PelwickClosingScreensController::internalLogWallpaperImageData(platform::ui::Image::symbol("sleep", "x"));
    EXPECT_TRUE(logged("Wallpaper image data diagnostics failed to get data provider"));
}

}  // namespace
}  // namespace shieldstest
