// The shield windows behind the setup window: one per screen one level
// below it, their backgrounds and greys, screen changes, the overlay text,
// the per-user run's space and the desktop-picture rebuild.

#include "ShieldsTestSupport.h"

#include "app/window/PelwickBackgroundView.h"
#include "app/window/PelwickStatusViewController.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

#include <chrono>

namespace shieldstest {
namespace {

using namespace std::chrono_literals;
using platform::ui::Rect;

// Checks the windows that cover each screen behind the setup window: their frames, levels,
// backgrounds, wallpaper styles and overlay text, and the window-server space of the per-user run.
// Most tests call start(), change a screen, an appearance or a style, and let queued work run with
// idle() or move time on with driver.advance() before they look. Settings that shape the first
// background, such as a held wallpaper or the debug file, must be in place before start(). A
// display change or a rebuild replaces windows, views or layers, so pointers taken earlier can be
// out of date afterwards.
class ShieldWindowsTest : public ShieldsTest {};

TEST_F(ShieldWindowsTest, OneShieldPerScreenOneLevelBelowTheCentredSetupWindow) {
    start();
    ASSERT_EQ(shields->shieldWindows().size(), 2u);
    const int setupLevel = setupWindow()->level();
    const Rect frames[] = {mainFrame(), sideFrame()};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shield(i)->frame(), frames[i]);
        EXPECT_EQ(shield(i)->level(), setupLevel - 1);
        EXPECT_TRUE(shield(i)->isVisible());
        // The cast turns the controller into its WindowDelegate base, the type the window stores,
        // so that like pointers are compared.
        EXPECT_EQ(shield(i)->delegate(), static_cast<platform::ui::WindowDelegate*>(controller.get()));
        EXPECT_EQ(shield(i)->screenUUID(), app().screens()[i]->displayUUID());
        EXPECT_FALSE(shield(i)->acceptsFirstResponder());
        EXPECT_TRUE(shield(i)->canBecomeVisibleWithoutLogin());
    }
    EXPECT_EQ(mainShield(), shield(0));
    EXPECT_EQ(controller->mainShieldWindow(), shield(0));
    // 800 x 600 in the middle of the main screen.
    EXPECT_EQ(setupWindow()->frame(), Rect(560, 240, 800, 600));
    // In front of its shield.
    const auto ordered = app().orderedWindows();
    // The list runs from front to back, so the smaller iterator belongs to the window in front. If
    // the setup window were missing, its position would be end() and the comparison would fail.
    const auto position = [&](const platform::ui::Window* w) { return std::find(ordered.begin(), ordered.end(), w); };
    EXPECT_LT(position(setupWindow()), position(shield(0)));
}

TEST_F(ShieldWindowsTest, GreysFollowTheAppearanceWhenTransparencyIsReduced) {
    // These are the two greys used in the rest of the test: 21/255, about 0.08, for dark and
    // 193/255, about 0.76, for light.
    EXPECT_EQ(ShieldWindow::appearanceGrey(true), platform::ui::Color::grey(21.0 / 255.0));
    EXPECT_EQ(ShieldWindow::appearanceGrey(false), platform::ui::Color::grey(193.0 / 255.0));
    // Set before start(), so the first shields are already light and the expected grey does not
    // depend on the default.
    app().appearance.set(platform::ui::Appearance::Light);
    start();
    platform::accessibility::AccessibilitySettings::shared().setReduceTransparency(true);
    idle();
    for (std::size_t i = 0; i < 2; ++i) {
        auto* background = shield(i)->backgroundView();
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->accessibilityIdentifier(), "ShieldAccessibilityBackground");
        EXPECT_EQ(background->layer().backgroundColor(), ShieldWindow::appearanceGrey(false));
        // The window carries the same grey as its background view, so both have to change
        // together.
        EXPECT_EQ(shield(i)->backgroundColor(), ShieldWindow::appearanceGrey(false));
    }
    // The number of background updates is not fixed, so the line only has to appear at least once.
    EXPECT_GE(loggedCount("Setting accessibility background for screen: " + app().screens()[0]->description()), 1u);

    // Transparency is still reduced, so the appearance alone has to repaint both shields in the
    // dark grey.
    app().appearance.set(platform::ui::Appearance::Dark);
    idle();
    EXPECT_TRUE(shield(0)->isDarkAppearance());
    EXPECT_EQ(shield(0)->backgroundView()->layer().backgroundColor(), ShieldWindow::appearanceGrey(true));
    EXPECT_EQ(shield(1)->backgroundColor(), ShieldWindow::appearanceGrey(true));
}

TEST_F(ShieldWindowsTest, AppearanceChangeWithoutDesktopImageChangesNothing) {
    start();
    shields->setUsesDesktopImage(false);
    auto* before = shield(0)->backgroundView();
    // Picks the opposite of whatever is in force, so that the change is a real one under any
    // default.
    app().appearance.set(app().appearance() == platform::ui::Appearance::Dark ? platform::ui::Appearance::Light
                                                                             : platform::ui::Appearance::Dark);
    platform::accessibility::AccessibilitySettings::shared().setReduceTransparency(true);
    idle();
    // The same pointer means that the view was neither replaced nor rebuilt, though both the
    // appearance and the transparency setting changed.
    EXPECT_EQ(shield(0)->backgroundView(), before);
}

TEST_F(ShieldWindowsTest, ScreensAddedAndRemovedGetNewShieldsBeforeTheOldGo) {
    start();
    // A copy of the list that shares ownership. It keeps the old shields alive once the controller
    // has dropped them, so their visibility can still be asked below.
    const std::vector<std::shared_ptr<ShieldWindow>> old = shields->shieldWindows();
    app().addScreen(std::make_shared<platform::ui::Screen>("Third", Rect(-1024, 0, 1024, 768), 3,
                                                           "00000000-0000-4000-8000-000000000003"));
    idle();
    EXPECT_TRUE(logged("Displays changed, refreshing windows"));
    ASSERT_EQ(shields->shieldWindows().size(), 3u);
    EXPECT_EQ(shield(2)->frame(), Rect(-1024, 0, 1024, 768));
    for (const auto& window : old) EXPECT_FALSE(window->isVisible());
    for (const auto& window : shields->shieldWindows()) EXPECT_TRUE(window->isVisible());
    // The main shield is a new window too, although its own screen did not change: a display
    // change replaces all of them.
    EXPECT_NE(mainShield(), old[0].get());

    // A new main screen of another size: the setup window follows it.
    app().setScreens({std::make_shared<platform::ui::Screen>("Big", Rect(0, 0, 2560, 1440), 7,
                                                             "00000000-0000-4000-8000-000000000007")});
    idle();
    ASSERT_EQ(shields->shieldWindows().size(), 1u);
    EXPECT_EQ(mainShield()->frame(), Rect(0, 0, 2560, 1440));
    // Centred again on the new screen: (2560 - 800) / 2 = 880 and (1440 - 600) / 2 = 420, with the
    // size unchanged.
    EXPECT_EQ(setupWindow()->frame(), Rect(880, 420, 800, 600));
    EXPECT_TRUE(setupWindow()->isVisible());
}

TEST_F(ShieldWindowsTest, MissingScreensAreRetriedEveryQuarterSecond) {
    start();
    const auto screens = app().screens();
    app().setScreens({});
    idle();
    EXPECT_EQ(loggedCount("Displays changed, but the necessary screens aren't available.  Try again in .25 seconds..."),
              1u);
    // No further display change is announced here. The second log line comes from the retry alone,
    // exactly one interval later.
    driver.advance(250ms);
    EXPECT_EQ(loggedCount("Displays changed, but the necessary screens aren't available.  Try again in .25 seconds..."),
              2u);
    // With no screens to be found, the two existing shields are kept instead of being torn down.
    EXPECT_EQ(shields->shieldWindows().size(), 2u);
    app().setScreens(screens);
    idle();
    // Lets the pending retry run as well. With the screens back it has to end with two shields,
    // not a second set.
    driver.advance(250ms);
    EXPECT_EQ(shields->shieldWindows().size(), 2u);
    EXPECT_TRUE(shield(0)->isVisible());
}

TEST_F(ShieldWindowsTest, DisplayChangeInHiddenModeMakesShieldsWithoutShowingThem) {
    start();
    // Hidden before the screen is added, so the new shields are made while the mode is on. They
    // must exist, one for each screen, without being ordered in.
    controller->setWindowsHidden(true);
    app().addScreen(std::make_shared<platform::ui::Screen>("Third", Rect(3200, 0, 800, 600), 3,
                                                           "00000000-0000-4000-8000-000000000003"));
    idle();
    ASSERT_EQ(shields->shieldWindows().size(), 3u);
    for (const auto& window : shields->shieldWindows()) EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(setupWindow()->isVisible());
}

TEST_F(ShieldWindowsTest, SwitchingToTheDesktopImageOrdersOutTheOldShields) {
    start();
    const std::vector<std::shared_ptr<ShieldWindow>> old = shields->shieldWindows();
    // Turned off first, so that the true value checked after the switch can only come from the
    // switch itself.
    shields->setUsesDesktopImage(false);
    shields->switchToDesktopImage();
    EXPECT_TRUE(logged("Setting shield windows to specified image"));
    EXPECT_TRUE(shields->usesDesktopImage());
    ASSERT_EQ(shields->shieldWindows().size(), 2u);
    for (const auto& window : old) EXPECT_FALSE(window->isVisible());
    // The ordered list also holds the setup window, so only ShieldWindow objects are counted. Four
    // would mean that the old pair was still on screen.
    std::size_t visibleShields = 0;
    for (auto* window : app().orderedWindows())
        if (dynamic_cast<ShieldWindow*>(window)) ++visibleShields;
    EXPECT_EQ(visibleShields, 2u);
}

TEST_F(ShieldWindowsTest, TheFenceSwapsTheDesktopPictureForTheWallpaperLayer) {
    // Has to be set before start(), because the wallpapers are requested while the shields are
    // made. Holding them freezes the first stage, in which each shield still shows the plain
    // picture.
    pictures->holdWallpaper = true;
    start();
    // At first the desktop picture of each screen.
    for (std::size_t i = 0; i < 2; ++i) {
        // The class of the background view tells the stages apart: an ImageView while waiting, a
        // PelwickBackgroundView once the wallpaper has arrived.
        auto* image = dynamic_cast<platform::ui::ImageView*>(shield(i)->backgroundView());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->image().name(), "picture-" + std::to_string(i + 1));
        EXPECT_EQ(image->image().size(), app().screens()[i]->frame().size);
    }
    ASSERT_EQ(pictures->heldWallpapers(), 2u);
    // Answers both held requests, one per screen. The views are swapped in queued work, so idle()
    // has to follow.
    pictures->releaseWallpapers();
    idle();
    for (std::size_t i = 0; i < 2; ++i) {
        auto* layerView = dynamic_cast<PelwickBackgroundView*>(shield(i)->backgroundView());
        ASSERT_NE(layerView, nullptr);
        EXPECT_EQ(layerView->layer().contents().size(), app().screens()[i]->frame().size);
        EXPECT_EQ(layerView->layer().value(ShieldWindow::kBlurKeyPath), 50.0);
        EXPECT_TRUE(logged("Received wallpaper fence for screen " + *app().screens()[i]->displayUUID()));
    }
    // The swap put the status bar back on the main screen only.
    ASSERT_NE(shield(0)->statusViewController(), nullptr);
    EXPECT_EQ(shield(0)->statusViewController()->view().window(), shield(0));
    // isViewLoaded() is asked first, so that view() is not called on a controller without a view;
    // asking could create the very view this check wants absent.
    EXPECT_FALSE(shield(1)->statusViewController()->isViewLoaded() &&
                 shield(1)->statusViewController()->view().window() == shield(1));
}

TEST_F(ShieldWindowsTest, SkipWallpaperAnimationKeepsTheDesktopPicture) {
    setInternalBuild(true);
    root.write("/var/db/.CorvaneSetupDebugInitialization",
               R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SkipWallpaperAnimation</key><true/></dict></plist>
)");
    start();
    EXPECT_TRUE(shield(0)->skipWallpaperAnimation());
    // The wallpaper is not even requested, so no late answer can replace the picture.
    EXPECT_EQ(pictures->wallpaperRequests(), 0);
    EXPECT_NE(dynamic_cast<platform::ui::ImageView*>(shield(0)->backgroundView()), nullptr);
}

TEST_F(ShieldWindowsTest, AScreenWithoutUUIDGetsNoWallpaperController) {
    // This screen has neither a display number nor a UUID. The wallpaper controller depends on the
    // UUID and the desktop picture on the number, so both are missing here.
    app().setScreens({std::make_shared<platform::ui::Screen>("Plain", Rect(0, 0, 1920, 1080), std::nullopt)});
    pictures->holdWallpaper = true;
    start();
    ASSERT_EQ(shields->shieldWindows().size(), 1u);
    EXPECT_FALSE(shield(0)->screenUUID());
    EXPECT_EQ(shield(0)->wallpaperController(), nullptr);
    EXPECT_EQ(pictures->heldWallpapers(), 0u);
    // Without a display number there is no picture either: an empty image view.
    auto* image = dynamic_cast<platform::ui::ImageView*>(shield(0)->backgroundView());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->image().isNull());
}

TEST_F(ShieldWindowsTest, WallpaperStylesAnimateFromWhatIsOnScreen) {
    start();
    auto& window = *mainShield();
    // A reference into the current background view. It is good until updateShieldWindow() below,
    // after which the layer is fetched again.
    auto& layer = window.backgroundView()->layer();
    EXPECT_EQ(window.currentStyle(), ShieldWindow::WallpaperStyle::standard);
    EXPECT_EQ(layer.value(ShieldWindow::kBrightnessKeyPath), -0.1);

    window.setWallpaperStyleDimmedForMurrinTraining();
    EXPECT_TRUE(logged("Setting wallpaper style to dimmed from standard with duration murrin"));
    const auto* brightness = layer.animation(ShieldWindow::kBrightnessKeyPath);
    ASSERT_NE(brightness, nullptr);
    EXPECT_DOUBLE_EQ(brightness->from, -0.1);
    EXPECT_DOUBLE_EQ(brightness->to, -0.25);
    // The 0.7 seconds are converted from double just as a duration would be, so rounding to whole
    // ticks cannot make the comparison fail.
    EXPECT_EQ(brightness->duration, std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(0.7)));
    EXPECT_TRUE(brightness->fillForwards);
    const auto* blur = layer.animation(ShieldWindow::kBlurKeyPath);
    ASSERT_NE(blur, nullptr);
    // Blur is 50 in both styles, yet it still gets an animation from 50 to 50, so an unchanged
    // value is no reason for a missing animation.
    EXPECT_DOUBLE_EQ(blur->from, 50.0);
    EXPECT_DOUBLE_EQ(blur->to, 50.0);
    // The layer's own value jumps to the target at once, and only the presentation value moves
    // gradually. Code that needs what is visible must read the latter.
    EXPECT_EQ(layer.value(ShieldWindow::kBrightnessKeyPath), -0.25);

    // Half-way, a change back starts from the value on screen.
    driver.advance(350ms);
    // 350 of 700 ms is half the way: -0.1 + 0.5 * (-0.25 + 0.1) = -0.175.
    const double onScreen = *layer.presentationValue(ShieldWindow::kBrightnessKeyPath);
    EXPECT_NEAR(onScreen, -0.175, 0.01);
    window.setWallpaperStyleDefaultPostMurrinTraining();
    // Starting from the layer's own value of -0.25 instead would make the wallpaper jump darker
    // before it brightens.
    EXPECT_NEAR(layer.animation(ShieldWindow::kBrightnessKeyPath)->from, onScreen, 1e-9);
    driver.advance(1s);

    // The end of setup, without animation: at once, and the status bar goes.
    window.setWallpaperStyle(ShieldWindow::WallpaperStyle::drummetEnd, ShieldWindow::WallpaperAnimationTime::none);
    // Without a duration, any animation left on the layer is removed too; otherwise it would go on
    // covering the values set here.
    EXPECT_TRUE(layer.animationKeys().empty());
    EXPECT_EQ(layer.value(ShieldWindow::kBlurKeyPath), 0.0);
    EXPECT_EQ(layer.value(ShieldWindow::kSaturationKeyPath), 1.0);
    EXPECT_EQ(window.statusViewController()->view().alpha(), 0.0);
    // And it stays gone after a rebuild.
    window.updateShieldWindow();
    EXPECT_EQ(window.statusViewController()->view().alpha(), 0.0);
    // The rebuild made a new background, so the blur of 0 shows that the current style is applied
    // to it again.
    EXPECT_EQ(window.backgroundView()->layer().value(ShieldWindow::kBlurKeyPath), 0.0);
}

TEST_F(ShieldWindowsTest, TheEndOfSetupStyleFadesTheStatusBarIn35Hundredths) {
    start();
    auto& window = *mainShield();
    window.setWallpaperStyleDrummetEnd();
    const auto* saturation = window.backgroundView()->layer().animation(ShieldWindow::kSaturationKeyPath);
    ASSERT_NE(saturation, nullptr);
    EXPECT_DOUBLE_EQ(saturation->to, 1.0);
    auto& status = window.statusViewController()->view();
    // The alpha is already at its target while the fade is still running, so the half-way point
    // can only be seen in presentationAlpha(): 175 of 350 ms gives about 0.5.
    EXPECT_EQ(status.alpha(), 0.0);
    driver.advance(175ms);
    EXPECT_NEAR(status.presentationAlpha(), 0.5, 0.05);
}

TEST_F(ShieldWindowsTest, AFillResetsSecondaryScreensToStandardAndKeepsTheMainStyle) {
    start();
    // Set without animation, so both shields have settled on dimmed before they are filled.
    mainShield()->setWallpaperStyle(ShieldWindow::WallpaperStyle::dimmed, ShieldWindow::WallpaperAnimationTime::none);
    shield(1)->setWallpaperStyle(ShieldWindow::WallpaperStyle::dimmed, ShieldWindow::WallpaperAnimationTime::none);
    // Both shields get the same call, so the different results below come from which of them is
    // the main one.
    mainShield()->fillWithDesktopImageWithWaitForFence(false);
    shield(1)->fillWithDesktopImageWithWaitForFence(false);
    EXPECT_EQ(mainShield()->currentStyle(), ShieldWindow::WallpaperStyle::dimmed);
    EXPECT_EQ(shield(1)->currentStyle(), ShieldWindow::WallpaperStyle::standard);
    // The fill also puts the dimmed brightness on the new background, so the kept style is visible
    // and not just remembered.
    EXPECT_EQ(mainShield()->backgroundView()->layer().value(ShieldWindow::kBrightnessKeyPath), -0.25);
}

TEST_F(ShieldWindowsTest, AnimationTimesHaveExactlyThreeRawValues) {
    EXPECT_EQ(ShieldWindow::animationTimeFromRawValue(0.0), ShieldWindow::WallpaperAnimationTime::none);
    EXPECT_EQ(ShieldWindow::animationTimeFromRawValue(0.35), ShieldWindow::WallpaperAnimationTime::drummetEnd);
    EXPECT_EQ(ShieldWindow::animationTimeFromRawValue(0.7), ShieldWindow::WallpaperAnimationTime::murrin);
    // A value between the known ones is not rounded to the nearest; it gives an empty optional,
    // which callers have to handle.
    EXPECT_FALSE(ShieldWindow::animationTimeFromRawValue(0.5));
}

TEST_F(ShieldWindowsTest, OverlayTextSitsUnderTheSetupWindowAndFades) {
    start();
    auto& view = shields->overlayTextView();
    EXPECT_EQ(view.window(), mainShield());
    // (1080 + 600) / 2 + 10 from the top, centred, as wide as the setup window.
    EXPECT_EQ(view.frame(), Rect(560, 850, 800, PelwickShieldWindowsController::kOverlayHeight));

    auto& field = shields->overlayTextField();
    // Text arriving from a pane without any is shown at full alpha at once.
    shields->setShieldTextPrevious("", "Hello, welcome");
    EXPECT_EQ(field.stringValue(), "Hello, welcome");
    EXPECT_EQ(field.alpha(), 1.0);
    // Leaving for a pane without text: out in 0.2 seconds.
    shields->setShieldTextPrevious("Hello, welcome", "");
    // The target is set at once and the fade shows only in the presentation: 100 of 200 ms gives
    // 0.5, and the next 100 ms bring it to 0.
    EXPECT_EQ(field.alpha(), 0.0);
    driver.advance(100ms);
    EXPECT_NEAR(field.presentationAlpha(), 0.5, 0.05);
    driver.advance(100ms);
    EXPECT_EQ(field.presentationAlpha(), 0.0);
}

TEST_F(ShieldWindowsTest, ThePerUserRunsSpaceHoldsEveryWindowAndIsRaisedOnce) {
    start(HXPrimaryType::MiniDrummet);
    auto& server = app().windowServer();
    shields->prepareUnmanagedSpace();
    const auto spid = shields->spid();
    ASSERT_NE(spid, 0u);
    const auto* space = server.space(spid);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->kind, 1);
    // stringValue() gives a pointer that can be null when the option is not a string, so it is
    // tested before it is followed; a wrong type then fails the comparison instead of crashing.
    EXPECT_EQ(space->options.find("uuid")->stringValue() ? *space->options.find("uuid")->stringValue() : "",
              "Arvenel Space");
    EXPECT_EQ(space->options.find("type")->integerValue(), 2);
    EXPECT_EQ(space->options.find("pid")->arrayValue()->size(), 1u);
    EXPECT_TRUE(space->shown);
    // Compares the whole set, so the space must hold both shields and the setup window and nothing
    // else.
    EXPECT_EQ(space->windows, (std::set<std::uint32_t>{shield(0)->windowNumber(), shield(1)->windowNumber(),
                                                       setupWindow()->windowNumber()}));
    // Again: the same space.
    shields->prepareUnmanagedSpace();
    EXPECT_EQ(shields->spid(), spid);
    shields->raiseUnmanagedSpaceToSetupLevel();
    // Read from the server again instead of through the earlier pointer, so the check does not
    // rely on that pointer still being current.
    EXPECT_EQ(server.space(spid)->absoluteLevel, PelwickShieldWindowsController::kSetupAssistantSpaceLevel);
    // Shields made later join it.
    app().addScreen(std::make_shared<platform::ui::Screen>("Third", Rect(3200, 0, 800, 600), 3,
                                                           "00000000-0000-4000-8000-000000000003"));
    idle();
    // The space was filled before this shield existed, so the window has to be added when it is
    // made.
    EXPECT_TRUE(server.space(spid)->windows.count(shield(2)->windowNumber()));
}

TEST_F(ShieldWindowsTest, ARefusedSpaceIsLoggedAndTheRunGoesOn) {
    start(HXPrimaryType::MiniDrummet);
    // Refusal is switched on after start(), so the windows are already up and only the creation of
    // the space fails.
    app().windowServer().refuseSpaces(true);
    shields->prepareUnmanagedSpace();
    EXPECT_EQ(shields->spid(), 0u);
    EXPECT_TRUE(logged("MiniDrummet: Can't enter unmanaged space"));
    // An id of 0 means that there is no space. Nothing is checked afterwards: raising without a
    // space just has to return normally.
    shields->raiseUnmanagedSpaceToSetupLevel();
}

}  // namespace
}  // namespace shieldstest
