// The internal-build server-switch item: the menu built from the tester's
// script and the daemon's state in force, the requests sent when a tester
// chooses, and the checks that keep it to internal builds and to a script
// only root can change.

#include "ShieldsTestSupport.h"

#include "app/window/HXServerSwitchScript.h"
#include "app/window/PelwickStatusBarSwitchViewController.h"
#include "app/window/PelwickStatusViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/Menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace shieldstest {
namespace {

// Checks how a tester's script and the daemon's state become a menu of services with environment
// submenus, and how a choice in a submenu becomes a request to the daemon. The fixture writes a
// shell script under the test root, makes a controller on the fake daemon and builds the menu on a
// second thread. The script has to be in place before the menu is built, because a successful
// build is kept and reused, while a failed one is tried again. Refused scripts and customer builds
// must give no menu and leave the daemon unasked.
constexpr const char* kAccountsJson = R"({"services": [
  {"name": "Accounts", "identifier": "acct", "environments": [
    {"name": "QA", "identifier": "qa", "aliases": []},
    {"name": "Dev", "identifier": "dev"}]}]})";

class ServerSwitchMenuTest : public ShieldsTest {
protected:
    // Every test starts as an internal build; the customer-build test turns this off again before
    // it makes its controller.
    ServerSwitchMenuTest() { setInternalBuild(true); }

    // The tester's script: prints `output` when asked for JSON.
    void writeScript(const std::string& output, mode_t mode = 0755) {
        // The script exits with 3 and prints nothing unless its first argument is --format=json,
        // so a menu also proves that the right argument was passed. The quoted 'JSON' marker keeps
        // the shell from expanding anything inside the output. The mode is set with chmod
        // afterwards, so the umask cannot alter it.
        const auto path = root.write(HXServerSwitchScript::kPath,
                                     "#!/bin/sh\n[ \"$1\" = \"--format=json\" ] || exit 3\ncat <<'JSON'\n" + output +
                                         "\nJSON\n");
        ::chmod(path.c_str(), mode);
    }

    std::shared_ptr<PelwickStatusBarSwitchViewController> makeSwitch() {
        auto controller = std::make_shared<PelwickStatusBarSwitchViewController>(daemon);
        controller->view();
        return controller;
    }

    // Builds the menu off the main thread, as a press does.
    std::shared_ptr<platform::ui::Menu> buildMenu(PelwickStatusBarSwitchViewController& controller) {
        std::shared_ptr<platform::ui::Menu> menu;
        // The join comes at once, so menu is written before it is read and the captured references
        // stay valid. The calling thread is blocked meanwhile, so switchMenu() must not wait for
        // work on that thread, or the test would hang.
        std::thread([&] { menu = controller.switchMenu(); }).join();
        return menu;
    }

    static std::vector<std::string> titles(const platform::ui::Menu& menu) {
        std::vector<std::string> list;
        for (const auto& item : menu.items()) list.push_back(item->title());
        return list;
    }
    static std::vector<platform::ui::ControlState> states(const platform::ui::Menu& menu) {
        std::vector<platform::ui::ControlState> list;
        for (const auto& item : menu.items()) list.push_back(item->state());
        return list;
    }
};

using platform::ui::ControlState;

TEST_F(ServerSwitchMenuTest, EnvironmentsWithoutAliasesAreLeftOut) {
    writeScript(kAccountsJson);
    auto controller = makeSwitch();
    auto menu = buildMenu(*controller);
    ASSERT_NE(menu, nullptr);
    // The single read of the state happens during the build; the same count is checked again after
    // the second call.
    EXPECT_EQ(daemon->stateReads(), 1);
    const auto servers = controller->cirrantServers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0]->title(), "Accounts");
    // Production is not in the script and is put in front. QA stays because it has an aliases key,
    // even though the list is empty; Dev has no such key and is dropped.
    EXPECT_EQ(titles(*servers[0]), (std::vector<std::string>{"Production", "QA"}));
    // The daemon reports no switch for this service, so the mark falls on Production.
    EXPECT_EQ(states(*servers[0]), (std::vector<ControlState>{ControlState::On, ControlState::Off}));
    // The item carries the identifiers "qa" and "acct" rather than the titles, and these are what
    // a request needs.
    EXPECT_EQ(servers[0]->items()[1]->representedObject(),
              platform::Value::dictionary({{"identifier", "qa"}, {"service", "acct"}}));
    // The switch menu lists the service, with its submenu, when it opens.
    menu->update();
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_EQ(menu->items()[0]->title(), "Accounts");
    EXPECT_EQ(menu->items()[0]->submenu(), servers[0].get());
    // Built once: later calls neither run the script nor ask the daemon again.
    EXPECT_EQ(buildMenu(*controller), menu);
    EXPECT_EQ(daemon->stateReads(), 1);
}

TEST_F(ServerSwitchMenuTest, TheEnvironmentInForceIsMarked) {
    writeScript(kAccountsJson);
    // The state maps a service identifier to an environment identifier. Here "acct" is on "qa", so
    // the mark moves from Production at index 0 to QA at index 1.
    daemon->switchedServerState = platform::Value::dictionary({{"acct", "qa"}});
    auto controller = makeSwitch();
    ASSERT_NE(buildMenu(*controller), nullptr);
    EXPECT_EQ(states(*controller->cirrantServers()[0]), (std::vector<ControlState>{ControlState::Off, ControlState::On}));
}

TEST_F(ServerSwitchMenuTest, ChoosingAnEnvironmentMarksItAndAsksTheDaemon) {
    writeScript(kAccountsJson);
    daemon->switchedServerState = platform::Value::dictionary({{"acct", "qa"}});
    auto controller = makeSwitch();
    ASSERT_NE(buildMenu(*controller), nullptr);
    auto submenu = controller->cirrantServers()[0];
    auto production = submenu->items()[0];
    // Runs the item's action with the item itself as sender, as choosing it would. QA was in force
    // before, so the states must swap to On, Off: marking one environment unmarks the other.
    production->action()(*production);
    EXPECT_EQ(states(*submenu), (std::vector<ControlState>{ControlState::On, ControlState::Off}));
    // Production has no identifier in the script, so the request carries the word "Production"
    // itself.
    EXPECT_EQ(daemon->switches(), (std::vector<std::pair<std::string, std::string>>{{"acct", "Production"}}));
    EXPECT_TRUE(logged("PelwickStatusBarSwitchViewController redirected acct to Production"));

    daemon->answers.set("switchServerOfType", false);
    bool handled = false;
    // The return value only says that the request went out. The daemon's refusal still runs the
    // completion and shows up in the log, so a caller cannot learn of the failure from true.
    EXPECT_TRUE(controller->_switchServerOfType("acct", "qa", [&] { handled = true; }));
    EXPECT_TRUE(handled);
    EXPECT_TRUE(logged("PelwickStatusBarSwitchViewController failed to redirect acct to qa"));
}

TEST_F(ServerSwitchMenuTest, ADisabledControllerMarksButDoesNotSend) {
    writeScript(kAccountsJson);
    auto controller = makeSwitch();
    ASSERT_NE(buildMenu(*controller), nullptr);
    // Disabled after the menu was built, so the items still exist and their actions can still be
    // called. The mark then moves to QA, but no request reaches the daemon.
    controller->setEnabled(false);
    EXPECT_FALSE(controller->switchMenuButton()->enabled());
    auto qa = controller->cirrantServers()[0]->items()[1];
    qa->action()(*qa);
    EXPECT_EQ(qa->state(), ControlState::On);
    EXPECT_TRUE(daemon->switches().empty());
    EXPECT_TRUE(logged("PelwickStatusBarSwitchViewController doesn't have permission to write QA dns configuration"));
}

TEST_F(ServerSwitchMenuTest, BadOutputGivesNoMenuAndTheNextPressTriesAgain) {
    struct Case {
        const char* output;
        const char* line;
    };
    const Case cases[] = {
        {R"(["not", "an", "object"])", "Non-dictionary returned in switch setup json"},
        {"{ not json", "Error returned initializing json data from switch: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Without this, a line logged in an earlier case could satisfy the search below.
        capture.clear();
        writeScript(c.output);
        auto controller = makeSwitch();
        EXPECT_EQ(buildMenu(*controller), nullptr);
        bool found = false;
        // rfind with position 0 matches only at the start of the text. A prefix is enough because
        // the JSON error line goes on with the parser's own message.
        for (const auto& text : capture.texts()) found = found || text.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found);
        // The same controller now finds a good script. Getting a menu shows that the failed
        // attempt was not stored as the result.
        writeScript(kAccountsJson);
        EXPECT_NE(buildMenu(*controller), nullptr);
    }
    // No output at all.
    writeScript("");
    auto controller = makeSwitch();
    // Replaces the script written above, which would still print an empty line from its
    // here-document. This one ends successfully with no output at all.
    root.write(HXServerSwitchScript::kPath, "#!/bin/sh\nexit 0\n");
    ::chmod((root / HXServerSwitchScript::kPath).c_str(), 0755);
    EXPECT_EQ(buildMenu(*controller), nullptr);
    EXPECT_TRUE(logged("no output from /usr/local/bin/switch.sh"));
}

TEST_F(ServerSwitchMenuTest, AMissingScriptGivesNoMenuSilently) {
    auto controller = makeSwitch();
    // Cleared after the controller is made, so the empty log below speaks for the build alone.
    capture.clear();
    EXPECT_EQ(buildMenu(*controller), nullptr);
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(ServerSwitchMenuTest, AScriptOthersCanChangeIsNotRun) {
    writeScript(kAccountsJson, 0757);
    auto controller = makeSwitch();
    EXPECT_EQ(buildMenu(*controller), nullptr);
    EXPECT_TRUE(logged("Not running " + (root / HXServerSwitchScript::kPath).string() +
                       ": it is writable by group or others"));
    // The daemon was not asked either, so the script is checked before any state is read.
    EXPECT_EQ(daemon->stateReads(), 0);
}

TEST_F(ServerSwitchMenuTest, AScriptNotOwnedByRootIsNotRun) {
    writeScript(kAccountsJson);
    // Run by anyone but root, the test owns the script already; root gives it away.
    if (::geteuid() == 0) {
        // Under root the file would belong to root and pass the check, so it is given to uid 1.
        // For any other user the chown is neither needed nor normally permitted.
        ASSERT_EQ(::chown((root / HXServerSwitchScript::kPath).c_str(), 1, 1), 0);
    }
    auto controller = makeSwitch();
    EXPECT_EQ(buildMenu(*controller), nullptr);
    EXPECT_FALSE(HXServerSwitchScript::isTrusted(root / HXServerSwitchScript::kPath));
}

TEST_F(ServerSwitchMenuTest, CustomerBuildsNeitherBuildNorSend) {
    setInternalBuild(false);
    writeScript(kAccountsJson);
    auto controller = makeSwitch();
    EXPECT_EQ(buildMenu(*controller), nullptr);
    EXPECT_EQ(daemon->stateReads(), 0);
    // Refused before anything is sent: the call returns false and the daemon's list of switches
    // stays empty.
    EXPECT_FALSE(controller->switchServerOfType("acct", "qa"));
    EXPECT_TRUE(daemon->switches().empty());
}

TEST_F(ServerSwitchMenuTest, PressingTheButtonPopsTheMenuUpUnderIt) {
    writeScript(kAccountsJson);
    start();
    auto status = mainShield()->statusViewController();
    ASSERT_FALSE(status->isSwitchItemHidden());
    ASSERT_TRUE(driver.press("ArvenelSwitchMenu"));
    // The menu is built away from the main thread after the press, so the test has to wait for it
    // to open instead of looking at once.
    ASSERT_TRUE(waitForWork([&] { return app().openMenu() != nullptr; }));
    auto* open = app().openMenu();
    auto button = status->switchMenuViewController()->switchMenuButton();
    EXPECT_EQ(open->popUpView(), button.get());
    // No item is used for positioning, so the menu is placed by its location alone: kMenuTop down
    // and to the left of the button's right edge.
    EXPECT_EQ(open->positioningItem(), nullptr);
    EXPECT_EQ(open->popUpLocation().y, PelwickStatusBarSwitchViewController::kMenuTop);
    EXPECT_LT(open->popUpLocation().x, button->frame().maxX());
    ASSERT_EQ(open->items().size(), 1u);
    EXPECT_EQ(open->items()[0]->title(), "Accounts");
}

}  // namespace
}  // namespace shieldstest
