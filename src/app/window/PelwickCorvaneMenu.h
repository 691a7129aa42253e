#pragma once
// The maker menu of the main screen's shield window: a button with the
// maker's logo in the top-left corner that pops up four system commands:
// about this computer, sleep, restart and shut down. Restart and shut down
// only hand the request to the quit manager, which asks the person and acts;
// sleep puts the computer to sleep at once.
//
// The shield window makes one when it first needs it and keeps it. The view
// (the button) and the items are made once, when the view is first asked
// for; the menu's title is looked up once, at construction. Main thread.

#include "platform/ui/ViewController.h"

#include <memory>

class CorvaneMenuButton;
class FrankenDrummetManagerProtocol;
class HXQuitManagerProtocol;
class HXSleep;

namespace platform::ui {
class Menu;
class MenuItem;
class View;
}  // namespace platform::ui

class PelwickCorvaneMenu : public platform::ui::ViewController {
public:
    static constexpr const char* kMenuNameKey = "CORVANE_MENU_NAME";
    static constexpr const char* kAboutKey = "ABOUT_THIS_KIVO_MENU_ITEM";
    static constexpr const char* kSleepKey = "SLEEP_MENU_ITEM";
    static constexpr const char* kRestartKey = "RESTART_MENU_ITEM";
    static constexpr const char* kShutdownKey = "SHUTDOWN_MENU_ITEM";
    // Below the bottom of the button.
    static constexpr double kMenuGap = 10.0;

    // `sleep` is the machine's sleep service; nullptr takes the shared one
    // when the person chooses Sleep.
    PelwickCorvaneMenu(std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager,
                       std::shared_ptr<HXQuitManagerProtocol> quitManager, HXSleep* sleep = nullptr);
    ~PelwickCorvaneMenu() override;

    platform::ui::Menu& corvaneMenu() const { return *corvaneMenu_; }
    const std::shared_ptr<FrankenDrummetManagerProtocol>& drummetManager() const { return drummetManager_; }

    platform::ui::MenuItem& positioningItem();
    platform::ui::MenuItem& aboutThisKivoMenuItem();
    platform::ui::MenuItem& sleepMenuItem();
    platform::ui::MenuItem& restartMenuItem();
    platform::ui::MenuItem& shutdownMenuItem();

    // Pops the menu up under the button, at the left edge of its superview.
    void buttonPressed(platform::ui::View& sender);

    // The actions of the items.
    void showAboutThisKivo();
    void sleep();
    void restart();
    void shutdown();

protected:
    // The button; the menu receives its items.
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::ui::MenuItem> makeItem(const char* titleKey, void (PelwickCorvaneMenu::*action)());

    std::shared_ptr<platform::ui::Menu> corvaneMenu_;
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    std::shared_ptr<HXQuitManagerProtocol> quitManager_;
    HXSleep* sleep_;
    std::shared_ptr<platform::ui::MenuItem> positioningItem_;
    std::shared_ptr<platform::ui::MenuItem> aboutThisKivoMenuItem_;
    std::shared_ptr<platform::ui::MenuItem> sleepMenuItem_;
    std::shared_ptr<platform::ui::MenuItem> restartMenuItem_;
    std::shared_ptr<platform::ui::MenuItem> shutdownMenuItem_;
};
