// The maker menu of the main shield (its items, where it opens, and the
// quit manager's prompt behind restart and shut down), the status bar's
// items, and where the menu button is shown.

#include "ShieldsTestSupport.h"

#include "app/system/HXSleep.h"
#include "app/window/CorvaneMenuButton.h"
#include "app/window/PelwickCorvaneMenu.h"
#include "app/window/PelwickStatusBarSwitchViewController.h"
#include "app/window/PelwickStatusViewController.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/power/PowerManagement.h"
#include "platform/systeminfo/SystemInformation.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"

namespace shieldstest {
namespace {

// Fixture for the menu and status bar tests. The tests that go through menu() call start() first,
// because the controller is read from the main shield. Those that build a PelwickCorvaneMenu
// themselves hand it the managers and need no shields.
class MakerMenuTest : public ShieldsTest {
protected:
    PelwickCorvaneMenu& menu() {
        auto made = mainShield()->corvaneMenu();
        EXPECT_NE(made, nullptr);
        return *made;
    }
};

TEST_F(MakerMenuTest, TheMenuHasFourCommandsASeparatorAndAHiddenPositioningItem) {
    start();
    auto& controller = menu();
    ASSERT_TRUE(controller.isViewLoaded());
    const auto& items = controller.corvaneMenu().items();
    // This has to stop the test on a mismatch, since the lines below index up to items[5] and
    // would read past the end of a shorter list.
    ASSERT_EQ(items.size(), 6u);
    // The positioning item fills slot 0, hidden and disabled, so what the user sees begins at
    // index 1. It takes part again below as the anchor the open menu is placed by.
    EXPECT_EQ(items[0].get(), &controller.positioningItem());
    EXPECT_TRUE(items[0]->hidden());
    EXPECT_FALSE(items[0]->enabled());
    EXPECT_EQ(items[1]->title(), "ABOUT_THIS_KIVO_MENU_ITEM");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->title(), "SLEEP_MENU_ITEM");
    EXPECT_EQ(items[4]->title(), "RESTART_MENU_ITEM");
    EXPECT_EQ(items[5]->title(), "SHUTDOWN_MENU_ITEM");
    EXPECT_EQ(items[3]->image().symbolName(), "sleep");
    EXPECT_EQ(items[4]->image().symbolName(), "restart");
    EXPECT_EQ(items[5]->image().symbolName(), "power");
    EXPECT_EQ(controller.corvaneMenu().title(), "CORVANE_MENU_NAME");
    EXPECT_EQ(controller.view().accessibilityName(), "CORVANE_MENU_NAME");

    ASSERT_TRUE(driver.press("CORVANE_MENU_NAME"));
    auto* open = app().openMenu();
    ASSERT_EQ(open, &controller.corvaneMenu());
    // Starts at 1 to pass over the positioning item and skips the separator at 2, which leaves
    // items 1, 3, 4 and 5 to be enabled once the menu is open.
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (!items[i]->isSeparator()) {
            EXPECT_TRUE(items[i]->enabled()) << items[i]->title();
        }
    }
    // Under the button, at the left edge of the shield.
    auto& button = controller.view();
    EXPECT_EQ(open->positioningItem(), &controller.positioningItem());
    EXPECT_EQ(open->popUpView(), mainShield()->contentView());
    // The point is given in the shield's content view, the pop-up view checked above. A button 30
    // high would put the menu at x 0 and y 40.
    EXPECT_EQ(open->popUpLocation(), (platform::ui::Point{0.0, button.frame().height() + 10.0}));
}

TEST_F(MakerMenuTest, RestartAndShutDownOnlyAskTheQuitManager) {
    start();
    menu();
    ASSERT_TRUE(driver.press("CORVANE_MENU_NAME"));
    ASSERT_TRUE(driver.chooseMenuItem("RESTART_MENU_ITEM"));
    EXPECT_TRUE(logged("User selected restart from corvane menu"));
    ASSERT_TRUE(driver.press("CORVANE_MENU_NAME"));
    ASSERT_TRUE(driver.chooseMenuItem("SHUTDOWN_MENU_ITEM"));
    EXPECT_TRUE(logged("User selected shutdown from corvane menu"));
    // The prompts are recorded in the order of the choices: 1 for restart, then 0 for shut down.
    // The zero counts that follow show that choosing an item carries nothing out by itself.
    EXPECT_EQ(quitManager->prompts, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(drummetManager->restarts, 0);
    EXPECT_EQ(drummetManager->shutdowns, 0);
    EXPECT_EQ(appDelegate->quits.load(), 0);
}

TEST_F(MakerMenuTest, AboutOpensTheSystemInformationWindow) {
    start();
    menu();
    // SystemInformation is a shared object, so its counter may already hold requests from
    // elsewhere. Taking the value here and expecting one more, 3 to 4 for instance, keeps the test
    // independent of them.
    const int before = platform::systeminfo::SystemInformation::shared().requestCount();
    ASSERT_TRUE(driver.press("CORVANE_MENU_NAME"));
    ASSERT_TRUE(driver.chooseMenuItem("ABOUT_THIS_KIVO_MENU_ITEM"));
    EXPECT_TRUE(logged("Showing about this kivo..."));
    EXPECT_EQ(platform::systeminfo::SystemInformation::shared().requestCount(), before + 1);
}

TEST_F(MakerMenuTest, SleepPutsTheMachineToSleepAtOnce) {
    // Sleep is tested on a controller with its own power object instead of the main shield's menu,
    // so the single request counted at the end can only come from this action.
    auto power = platform::power::PowerManagement::make();
    platform::NotificationCenter center;
    HXSleep sleep(*power, center);
    auto controller = std::make_shared<PelwickCorvaneMenu>(drummetManager, quitManager, &sleep);
    controller->view();
    auto& item = controller->sleepMenuItem();
    // Runs the item's action directly with the item itself as the sender, so no menu has to be
    // open. Unlike restart and shut down, it leaves the quit manager's prompts empty.
    item.action()(item);
    EXPECT_EQ(power->sleepRequestCount(), 1);
    EXPECT_TRUE(quitManager->prompts.empty());
}

TEST_F(MakerMenuTest, TheAboutItemShowsTheDeviceSymbolWhenThereIsOne) {
    {
        // Built before the chassis file is written, so no device type is found. The item then goes
        // without an image but keeps its action. The inner scope ends this controller before the
        // file appears.
        PelwickCorvaneMenu withoutType(drummetManager, quitManager);
        withoutType.view();
        EXPECT_TRUE(withoutType.aboutThisKivoMenuItem().image().isNull());
        EXPECT_TRUE(withoutType.aboutThisKivoMenuItem().hasAction());
    }
    root.write("/sys/class/dmi/id/chassis_type", "10\n");
    // A new controller is built after the write, because the first one was set up without the
    // file. The value 10 leads to the laptop symbol.
    auto laptop = std::make_shared<PelwickCorvaneMenu>(drummetManager, quitManager);
    laptop->view();
    EXPECT_EQ(laptop->aboutThisKivoMenuItem().image().symbolName(), "laptopcomputer");
}

TEST_F(MakerMenuTest, TheButtonDimsWhileHeld) {
    CorvaneMenuButton button("Menu");
    // The text passed to the constructor does not become the title, which is the logo glyph
    // whatever the caller gives.
    EXPECT_EQ(button.title(), CorvaneMenuButton::kLogoGlyph);
    EXPECT_EQ(button.font().size, 20.0);
    EXPECT_EQ(button.contentTintColor(), platform::ui::Color::white());
    EXPECT_EQ(button.isAccessibilityElement(), true);
    // Setting the highlighted property changes the alpha at once, with no event loop turn between:
    // 0.6 while held and back to 1.0 on release.
    button.highlighted.set(true);
    EXPECT_EQ(button.alpha(), 0.6);
    button.highlighted.set(false);
    EXPECT_EQ(button.alpha(), 1.0);
}

TEST_F(MakerMenuTest, TheMenuButtonShowsOnlyOnTheMainShieldOfAFirstBootOrAfterASessionChange) {
    struct Case {
        HXPrimaryType primary;
        HXSecondaryType secondary;
        bool shown;
    };
    const Case cases[] = {
        {HXPrimaryType::Pelwick, HXSecondaryType::None, true},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, true},
        {HXPrimaryType::MiniDrummet, HXSecondaryType::None, false},
        {HXPrimaryType::MigrationDrummet, HXSecondaryType::None, false},
    };
    for (const auto& c : cases) {
        // Folds both types into one number for the failure message: primary 2 with secondary 3
        // would read 203. Pairs stay distinct as long as the secondary value is below 100.
        SCOPED_TRACE(static_cast<int>(c.primary) * 100 + static_cast<int>(c.secondary));
        start(c.primary, c.secondary);
        EXPECT_EQ(driver.findOrNull("CORVANE_MENU_NAME") != nullptr, c.shown);
        auto menuController = mainShield()->corvaneMenu();
        ASSERT_NE(menuController, nullptr);
        // The main shield has a menu controller in every case, even where no button is shown, so
        // its existence proves nothing. What counts is whether its view is loaded and sits in this
        // window; the loaded check comes first so that view() is not asked for otherwise.
        EXPECT_EQ(menuController->isViewLoaded() && menuController->view().window() == mainShield(), c.shown);
        // Never on the other screen.
        auto other = shield(1)->corvaneMenu();
        EXPECT_FALSE(other && other->isViewLoaded() && other->view().window() == shield(1));
        // Takes this round's windows off the screen before the next start(), so the next lookup by
        // name is about the new shields and not a button left over from this case.
        for (auto& window : app().visibleWindows()) window->orderOut();
    }
}

TEST_F(MakerMenuTest, WithoutTheManagersThereIsNoMenuAndOneFault) {
    // Must be cleared before start(), as the shields ask for the manager while they are being set
    // up.
    appDelegate->manager = nullptr;
    start();
    EXPECT_EQ(mainShield()->corvaneMenu(), nullptr);
    // The second call is deliberate: it must return null again without logging the fault a second
    // time, which the count of 1 below checks.
    EXPECT_EQ(mainShield()->corvaneMenu(), nullptr);
    std::size_t faults = 0;
    for (const auto& text : capture.texts())
        if (text.find("FrankenDrummetManager is missing!") != std::string::npos) ++faults;
    // One per shield window that asked, never twice for the same window.
    EXPECT_EQ(faults, 1u);
    EXPECT_FALSE(driver.exists("CORVANE_MENU_NAME"));
}

TEST_F(MakerMenuTest, TheStatusBarSitsInTheMainShieldsTopTrailingCornerWithItsItems) {
    start();
    auto status = mainShield()->statusViewController();
    ASSERT_NE(status, nullptr);
    auto& bar = status->view();
    EXPECT_EQ(bar.window(), mainShield());
    EXPECT_EQ(bar.frame().minY(), 0.0);
    // The bar ends short of the right edge by the margin: a frame 800 wide with a margin of 10
    // would put its right edge at 790.
    EXPECT_EQ(bar.frame().maxX(), mainFrame().width() - platform::loginwindow::StatusBarController::kTrailingEdgeMargin);
    EXPECT_FALSE(status->enabled());
    EXPECT_TRUE(status->safeBootItem().view().hidden());
    EXPECT_TRUE(status->screenSharingItem().view().hidden());
    for (auto* item : {&status->batteryItem(), &status->timeItem(), &status->networkStatusItem(),
                       &status->informationItem(), &status->inputMethodItem()}) {
        EXPECT_TRUE(item->enabled()) << item->name();
    }
    EXPECT_FALSE(status->timeItem().view().hidden());
    EXPECT_FALSE(status->inputMethodItem().view().hidden());
    // The switch item first in the trailing area; hidden on a customer build.
    auto* stack = dynamic_cast<platform::ui::StackView*>(&bar);
    ASSERT_NE(stack, nullptr);
    auto switchController = status->switchMenuViewController();
    ASSERT_NE(switchController, nullptr);
    EXPECT_EQ(stack->views(platform::ui::StackGravity::Trailing).front(), &switchController->view());
    EXPECT_TRUE(status->isSwitchItemHidden());
    // Asking to show the item has no effect on a customer build, so it still reports hidden
    // afterwards.
    status->setSwitchItemHidden(false);
    EXPECT_TRUE(status->isSwitchItemHidden());
    // The second screen has none.
    EXPECT_FALSE(shield(1)->statusViewController()->isViewLoaded());
}

TEST_F(MakerMenuTest, TheSwitchItemShowsOnInternalBuilds) {
    // Set before start() so that the status bar is built as on an internal build. Here the item
    // begins visible and setSwitchItemHidden(true) does take effect.
    setInternalBuild(true);
    start();
    auto status = mainShield()->statusViewController();
    EXPECT_FALSE(status->isSwitchItemHidden());
    auto button = status->switchMenuViewController()->switchMenuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->identifier(), "ArvenelSwitchMenu");
    EXPECT_EQ(button->title(), "Switch");
    status->setSwitchItemHidden(true);
    EXPECT_TRUE(status->isSwitchItemHidden());
}

}  // namespace
}  // namespace shieldstest
