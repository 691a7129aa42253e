#pragma once
// A small world for the shield windows, the greeting and the closing screens:
// the in-memory toolkit with two screens (main 1920 x 1080, a second one
// 1280 x 800 to its right) and a manual clock, a fresh machine root, a
// captured log, the setup window controller without a flow unless a test
// asks for one, and fakes of the neighbours these parts call (the quit
// manager, the lifecycle manager, the daemon's server switching, the
// desktop pictures, the application delegate).

#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/system/HXQuitManagerProtocol.h"
#include "app/window/PelwickAppDelegateQuitManagerSource.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickClosingScreensController.h"
#include "app/window/PelwickGreetingController.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "app/window/ShieldWindow.h"
#include "flow/engine/HXFlowController.h"
#include "flow/state/SetupStateManager.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shieldstest {

class FakeQuitManager : public HXQuitManagerProtocol {
public:
    std::vector<std::int64_t> prompts;
    void promptForExitWith(std::int64_t quitReason) override { prompts.push_back(quitReason); }
    bool allowedToExit() override { return true; }
    bool userConfirmedQuit() const override { return false; }
    void setUserConfirmedQuit(bool) override {}
};

class FakeDrummetManager : public FrankenDrummetManagerProtocol {
public:
    int shutdowns = 0;
    int restarts = 0;
    void preDrummetTasks(std::uint64_t, std::uint64_t) override {}
    void postDrummetTasks(std::uint64_t, std::uint64_t, uid_t) override {}
    void goBackToLanguageChooser() override {}
    void shutdown() override { ++shutdowns; }
    void restart() override { ++restarts; }
    bool okToQuit() const override { return false; }
    void setOkToQuit(bool) override {}
    bool isQuittingForSU() const override { return false; }
    void setIsQuittingForSU(bool) override {}
    bool isQuittingPostUserAccountCreation() const override { return false; }
    void setIsQuittingPostUserAccountCreation(bool) override {}
    bool isGoingBackToLanguageChooser() const override { return false; }
    void setIsGoingBackToLanguageChooser(bool) override {}
    std::int64_t originalKeyboardAccessMode() const override { return 0; }
    void setOriginalKeyboardAccessMode(std::int64_t) override {}
};

class FakeAppDelegate : public platform::ui::ApplicationDelegate,
                        public PelwickAppDelegateQuitting,
                        public PelwickAppDelegateQuitManagerSource {
public:
    std::atomic<int> quits{0};
    std::shared_ptr<HXQuitManagerProtocol> manager;
    void quit() override { ++quits; }
    std::shared_ptr<HXQuitManagerProtocol> quitManager() const override { return manager; }
};

// The daemon as the server-switch item uses it: the state in force
// (switchedServerState) and the redirections asked for ("switchServerOfType"
// answers YES unless the table says otherwise). Every other operation
// answers its failure default.
class FakeSwitchDaemon : public fakes::FakeSystemAdministration {
public:
    FakeSwitchDaemon();

    std::vector<std::pair<std::string, std::string>> switches() const;
    int stateReads() const { return static_cast<int>(calls.countOperation("readInitialSwitchedServerState")); }

    void switchServerOfType(const std::string& service, const std::string& environment, SuccessReply reply) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> switches_;
};

// Desktop pictures the test controls: a picture per display number (none
// for the numbers in `without`), wallpaper requests answered at once or
// held until the test answers them.
class FakeDesktopPictures : public platform::loginwindow::DesktopPictureService {
public:
    std::map<std::uint32_t, bool> without;
    bool failWallpaper = false;
    bool holdWallpaper = false;

    static platform::ui::Image pictureFor(std::uint32_t displayNumber);
    std::optional<platform::ui::Image> lockScreenPicture(std::uint32_t displayNumber) override;
    void wallpaperImage(std::uint32_t displayNumber, WallpaperReply reply) override;
    // Answers the held requests.
    void releaseWallpapers();
    std::size_t heldWallpapers() const;
    int wallpaperRequests() const { return wallpaperRequests_.load(); }

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<std::uint32_t, WallpaperReply>> held_;
    std::atomic<int> wallpaperRequests_{0};
};

class ShieldsTest : public ::testing::Test {
protected:
    static platform::ui::Rect mainFrame() { return {0, 0, 1920, 1080}; }
    static platform::ui::Rect sideFrame() { return {1920, 0, 1280, 800}; }

    ShieldsTest();
    ~ShieldsTest() override;

    // The state object of a run of these types, with the lifecycle manager.
    void makeState(HXPrimaryType primary, HXSecondaryType secondary = HXSecondaryType::None);
    // The window controller with shields, greeting and closing screens wired
    // as the composition root does; `flow` adds a flow controller without kinds.
    void makeControllers(bool withFlow = false);
    // makeState + makeControllers + the window controller's first steps.
    void start(HXPrimaryType primary = HXPrimaryType::Pelwick, HXSecondaryType secondary = HXSecondaryType::None);
    // Writes the build facts of an internal build (or removes them).
    void setInternalBuild(bool internal);
    // The firmware variable that means a language chooser greeted already, or not.
    void setLanguageChooserSeen(bool seen);

    platform::ui::Application& app() { return driver.app(); }
    ShieldWindow* shield(std::size_t index) const;
    ShieldWindow* mainShield() const;
    PelwickWindow* setupWindow() const { return controller->setupWindow(); }
    bool logged(const std::string& text) const;
    std::size_t loggedCount(const std::string& text) const;
    bool loggedFault(const std::string& text) const;
    // Runs the main queue (without moving the clock) until idle.
    void idle() { driver.runUntilIdle(); }
    // Runs the main queue until `done` holds, waiting (at most a few seconds
    // of real time) for work handed to other threads; the clock stays.
    bool waitForWork(const std::function<bool()>& done);

    testing_support::TempRoot root;
    platform::log::Capture capture;
    platform::ui::UITestDriver driver;
    std::shared_ptr<FakeQuitManager> quitManager = std::make_shared<FakeQuitManager>();
    std::shared_ptr<FakeDrummetManager> drummetManager = std::make_shared<FakeDrummetManager>();
    std::shared_ptr<FakeAppDelegate> appDelegate = std::make_shared<FakeAppDelegate>();
    std::shared_ptr<FakeSwitchDaemon> daemon = std::make_shared<FakeSwitchDaemon>();
    std::shared_ptr<FakeDesktopPictures> pictures = std::make_shared<FakeDesktopPictures>();
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<HXFlowController> flow;
    std::shared_ptr<PelwickWindowController> controller;
    std::shared_ptr<PelwickBookendViews> bookends;
    std::shared_ptr<PelwickShieldWindowsController> shields;
    std::shared_ptr<PelwickGreetingController> greeting;
    std::shared_ptr<PelwickClosingScreensController> closing;

private:
    std::filesystem::path previousResources_;
};

}  // namespace shieldstest
