#pragma once
// The server-switch item of the status bar, for testers of internal builds:
// a "Switch" button that opens a menu with one submenu per online service of
// the maker; choosing an environment there asks the system-administration
// daemon to redirect that service to it. The services and environments come
// from the tester's script (HXServerSwitchScript); the environments in force
// come from the daemon when the menu is first built.
//
// The menu is built at most once, on the first press whose script run gives
// a JSON object; until then every press runs the script again. Building runs
// on a global queue (the script and the wait for the daemon never block the
// main thread); the pop-up happens on the main queue. On a customer build
// nothing is built and nothing is sent, whatever the script says.
//
// A disabled controller marks a choice in the menu but does not send it.

#include "platform/loginwindow/LoginWindowViewController.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HXSAConnectionProtocol;

namespace platform::ui {
class Button;
class Responder;
}  // namespace platform::ui

class PelwickStatusBarSwitchViewController : public platform::loginwindow::LoginWindowViewController,
                                             public platform::ui::MenuDelegate {
public:
    static constexpr const char* kButtonTitle = "Switch";
    static constexpr const char* kButtonIdentifier = "ArvenelSwitchMenu";
    static constexpr const char* kProductionIdentifier = "Production";
    static constexpr const char* kServiceKey = "service";
    static constexpr const char* kIdentifierKey = "identifier";
    // Where the menu opens, down from the button's top edge.
    static constexpr double kMenuTop = 5.0;

    // `connection` reaches the system-administration daemon; without one the
    // daemon counts as unreachable.
    explicit PelwickStatusBarSwitchViewController(std::shared_ptr<HXSAConnectionProtocol> connection);
    ~PelwickStatusBarSwitchViewController() override;

    std::shared_ptr<platform::ui::Button> switchMenuButton() const;
    // One submenu per service, in the script's order (empty until built).
    std::vector<std::shared_ptr<platform::ui::Menu>> cirrantServers() const;

    // The switch menu, built on first success; nothing when it cannot be
    // built (yet). Blocks while the script runs and the daemon answers:
    // never call it on the main thread.
    std::shared_ptr<platform::ui::Menu> switchMenu();

    // Enables or disables the button with the controller.
    void setEnabled(bool enabled) override;
    // The button's action: builds the menu in the background and pops it up.
    void buttonPressed(platform::ui::Responder& sender);
    // Marks the chosen environment and sends it to the daemon.
    void itemSelected(platform::ui::MenuItem& item);
    // Asks the daemon to redirect `serviceType` to `environment`; answers
    // whether the request was sent. `handler` (may be empty) runs after the
    // daemon's reply, on the connection's queue.
    bool _switchServerOfType(const std::string& serviceType, const std::string& environment,
                             std::function<void()> handler);
    bool switchServerOfType(const std::string& serviceType, const std::string& environment);

    // MenuDelegate: the switch menu shows one entry per service.
    std::optional<long> numberOfItems(platform::ui::Menu& menu) override;
    bool updateItem(platform::ui::Menu& menu, platform::ui::MenuItem& item, long index) override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::ui::Menu> buildSwitchMenu();
    std::optional<platform::Value> readInitialSwitchedServerState();
    std::shared_ptr<platform::ui::MenuItem> makeItem(const std::string& title, const std::string& service,
                                                     const std::string& environment);
    void popUp(const std::shared_ptr<platform::ui::Menu>& menu);
    double estimatedMenuWidth(const platform::ui::Menu& menu) const;

    const std::shared_ptr<HXSAConnectionProtocol> connection_;
    mutable std::mutex mutex_;
    // Held while the menu is built, so that two presses build it once.
    std::mutex buildMutex_;
    std::shared_ptr<platform::ui::Button> switchMenuButton_;
    std::shared_ptr<platform::ui::Menu> switchMenu_;
    std::vector<std::shared_ptr<platform::ui::Menu>> cirrantServers_;
};
