// The setup window over its shields, drawn by the Qt presenter offscreen on
// two screens: each screen's picture is covered by a shield, and the setup
// window sits in the middle of the main one.

#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickClosingScreensController.h"
#include "app/window/PelwickGreetingController.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "app/window/ShieldWindow.h"
#include "flow/state/SetupStateManager.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtSession.h"
#include "support/TempRoot.h"

#include "OffscreenQt.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Pixels of the area that differ from `colour`.
int pixelsOtherThan(const QImage& image, const QRect& area, QColor colour) {
    int other = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)) != colour) ++other;
    return other;
}

TEST(ShieldsPicture, AShieldOnEachScreenAndTheSetupWindowCentredOnTheMainOne) {
    const std::string dir = SHIELDS_ARTEFACTS_DIR;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string config = dir + "/screens.json";
    qt_testing::useOffscreenScreens(config, {qt_testing::kMainScreen, qt_testing::kSideScreen});

    testing_support::TempRoot root;
    platform::RunLoop::main();
    platform::ui::Application app;
    int argc = 1;
    char name[] = "e2e_shields_tests";
    char* argv[] = {name, nullptr};
    platform::ui::qt::QtSession session(argc, argv, app);
    ASSERT_EQ(app.screens().size(), 2u);
    // The plain grey of reduced transparency makes every shield pixel known.
    auto& settings = platform::accessibility::AccessibilitySettings::shared();
    settings.setReduceTransparency(true);

    auto state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 501, {});
    auto controller = std::make_shared<PelwickWindowController>();
    controller->setSetupStateManager(state);
    auto bookends = std::make_shared<PelwickBookendViews>();
    auto shields = std::make_shared<PelwickShieldWindowsController>(controller);
    auto greeting = std::make_shared<PelwickGreetingController>(controller, shields, bookends);
    auto closing = std::make_shared<PelwickClosingScreensController>(controller, shields, bookends);
    shields->setGreetingController(greeting);
    shields->setClosingScreensController(closing);
    controller->setShieldsController(shields);
    controller->setGreetingScreen(greeting);
    controller->setClosingScreens(closing);
    controller->setupInitialWindows();
    controller->setWindowsHidden(false);
    // What the first pane's activation does: the window shows its content.
    controller->containerView()->showTemplateView(
        std::make_shared<platform::ui::OnboardingTemplateView>("Shields", "A shield on every screen."));
    controller->setupWindow()->contentView()->alpha.set(1.0);
    controller->setupWindow()->makeKeyAndOrderFront();
    platform::RunLoop::main().runUntilIdle();
    session.update();

    const auto written = session.writeScreenImages(dir, "shields");
    ASSERT_EQ(written.size(), 2u);
    const QImage main(QString::fromStdString(dir + "/shields-screen-1.png"));
    const QImage side(QString::fromStdString(dir + "/shields-screen-2.png"));
    ASSERT_FALSE(main.isNull());
    ASSERT_FALSE(side.isNull());
    EXPECT_EQ(main.size(), QSize(1920, 1080));
    EXPECT_EQ(side.size(), QSize(1280, 800));

    const bool dark = shields->sharedMainShieldWindow()->isDarkAppearance();
    const int grey = dark ? 21 : 193;
    const QColor shield = QColor::fromRgb(grey, grey, grey);
    // The side screen is all shield.
    EXPECT_EQ(pixelsOtherThan(side, side.rect(), shield), 0);
    // Around the setup window (560, 240, 800 x 600), the shield; the status
    // bar and the menu button sit in the top corners, away from these bands.
    EXPECT_EQ(pixelsOtherThan(main, QRect(0, 200, 540, 680), shield), 0);
    EXPECT_EQ(pixelsOtherThan(main, QRect(1380, 200, 540, 680), shield), 0);
    EXPECT_EQ(pixelsOtherThan(main, QRect(600, 860, 720, 200), shield), 0);
    // The setup window covers the middle.
    EXPECT_GT(pixelsOtherThan(main, QRect(600, 280, 720, 520), shield), 720 * 520 / 2);
    EXPECT_NE(QColor(main.pixel(960, 540)), shield);

    for (auto& window : app.visibleWindows()) window->orderOut();
    closing.reset();
    greeting.reset();
    shields.reset();
    controller.reset();
    platform::RunLoop::main().runUntilIdle();
    settings.setReduceTransparency(false);
}

}  // namespace
