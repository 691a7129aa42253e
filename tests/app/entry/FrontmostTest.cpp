/*
 * Checks when the per-user run takes the front back from other applications and when it lets them
 * keep it. Two routes are driven: a timer that waits for the installer's progress window to go,
 * and the window server's activation signal, which is judged by bundle identifier and by whether
 * the application has windows on the setup space. Results are read as changes in the application's
 * activation count, backed by log lines. Time moves only through driver.advance(), so ticks are
 * exact.
 */
#include "LaunchTestSupport.h"

#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using platform::ui::RunningApplication;
using platform::ui::WindowDescription;
using std::chrono::seconds;

// Differs from the fake's own process id, 4242 by default, so activations with it count as another
// application's.
constexpr std::int64_t kOtherPID = 900;

// Gives short access to the window server and to the two counters that show a reassertion. The
// counters run on through a test, so checks compare them with an earlier reading.
class FrontmostTest : public LaunchTest {
protected:
    platform::ui::WindowServer& server() { return driver.app().windowServer(); }
    int activations() { return driver.app().activationCount(); }
    int cursorForced() { return server().cursorForcedVisibleCount(); }

    // The per-user run's own space, as the shields make it.
    std::uint64_t makeSetupSpace() {
        // Uses the delegate's own constant as the name, which is the one spaceNamed() is asked for
        // in the tests below.
        return server().createSpace(1, platform::Value::dictionary({{"name", PelwickAppDelegate::kSpaceName}}));
    }

    // Another application became active; answers whether the setup took the front back.
    bool activate(const RunningApplication& application) {
        // Readings are taken right before and after the signal, so activations made during launch
        // do not count. The answer is only right because the handlers run within emit().
        const int before = activations();
        const int cursorBefore = cursorForced();
        server().applicationActivated.emit(application);
        const bool reasserted = activations() > before;
        // Comparing the two booleans covers both directions: a reassertion without the cursor
        // fails, and so does a forced cursor without a reassertion.
        EXPECT_EQ(cursorForced() > cursorBefore, reasserted) << "the cursor is forced visible with every reassertion";
        return reasserted;
    }
};

TEST_F(FrontmostTest, TheTimerWaitsForTheInstallerProgressWindowThenBringsTheRunToTheFrontOnce) {
    // Each entry is a window id, the owning process id and the owner's name. The Dock stays listed
    // throughout, showing that an ordinary window does not hold the timer back.
    server().setOnScreenWindows({{11, 300, "Install Progress"}, {12, 301, "Dock"}});
    launch();
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(delegate->hasBringToFrontTimer());
    const int before = activations();

    // Each two-second step produces one tick: the refusal count goes from 1 to 2 while the
    // activation count stays put.
    driver.advance(seconds(2));
    EXPECT_EQ(loggedCount("Should not bring frontmost"), 1u);
    driver.advance(seconds(2));
    EXPECT_EQ(loggedCount("Should not bring frontmost"), 2u);
    EXPECT_EQ(activations(), before);
    EXPECT_TRUE(delegate->hasBringToFrontTimer());

    server().setOnScreenWindows({{12, 301, "Dock"}});
    driver.advance(seconds(2));
    EXPECT_EQ(loggedCount("Should bring frontmost"), 1u);
    EXPECT_TRUE(loggedInOrder({"Should bring frontmost", "reasserting frontmostness for MiniDrummet!"}));
    EXPECT_EQ(activations(), before + 1);
    // An exact count rather than a difference: neither the launch nor the two refused ticks forced
    // the cursor.
    EXPECT_EQ(cursorForced(), 1);
    EXPECT_FALSE(delegate->hasBringToFrontTimer());

    // The timer is gone: no further tick, even with the installer back.
    server().setOnScreenWindows({{11, 300, "Install Progress"}});
    // At the pace seen above this would be five more ticks, so unchanged counts show that the
    // timer stopped for good.
    driver.advance(seconds(10));
    EXPECT_EQ(loggedCount("Should not bring frontmost"), 2u);
    EXPECT_EQ(loggedCount("Should bring frontmost"), 1u);
    EXPECT_EQ(activations(), before + 1);
}

TEST_F(FrontmostTest, OnlyThePerUserRunIsBroughtToTheFront) {
    asSetupUser(0, 0);
    launch();
    ASSERT_NE(delegate, nullptr);
    const int before = activations();
    // Called directly, without the timer, so the check on the kind of run is shown to be in the
    // method itself.
    delegate->_bringMiniDrummetToFront();
    EXPECT_EQ(activations(), before);
    EXPECT_FALSE(logged("reasserting frontmostness for MiniDrummet!"));
}

TEST_F(FrontmostTest, TheAllowListDecidesWhoMayTakeTheFront) {
    launch();
    ASSERT_NE(delegate, nullptr);
    struct Case {
        std::string bundleIdentifier;
        bool helperProcessesAllowed;
        bool reasserted;
    };
    // The notification centre appears twice because its answer depends on the helper setting:
    // allowed with it on, pushed back with it off. The terminal loses the front either way, so the
    // setting is no general permission.
    const Case cases[] = {
        {"corvane.loginwindow", false, false},
        {"corvane.localauthenticationui", false, false},
        {"corvane.installprogress", false, false},
        {"corvane.accessibilitycontrol", false, false},
        {"corvane.Wayfar", false, false},
        {"corvane.networkauthtrustprompt", false, false},
        {"corvane.notificationcentre", true, false},
        {"corvane.notificationcentre", false, true},
        {"corvane.Terminal", false, true},
        {"corvane.Terminal", true, true},
        // Whole identifiers only.
        {"corvane.loginwindow.helper", false, true},
        {"corvane.Wayfar2", false, true},
        {"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier + (c.helperProcessesAllowed ? " (helpers allowed)" : ""));
        delegate->setHelperProcessesAllowed(c.helperProcessesAllowed);
        // Without this, a line logged for an earlier row would satisfy or break the checks of the
        // current one.
        capture.clear();
        EXPECT_EQ(activate({kOtherPID, c.bundleIdentifier, "Other App"}), c.reasserted);
        EXPECT_EQ(logged("frontmost taken by Other App"), c.reasserted);
        EXPECT_EQ(logged("reasserting frontmostness!"), c.reasserted);
    }
}

TEST_F(FrontmostTest, AnApplicationShowingItsWindowsOnTheSetupSpaceKeepsTheFront) {
    launch();
    ASSERT_NE(delegate, nullptr);
    const auto setupSpace = makeSetupSpace();
    // A second, differently named space shows that being on some space is not enough; it has to be
    // the setup space.
    const auto otherSpace = server().createSpace(0, platform::Value::dictionary({{"name", "Desktop"}}));
    server().setOnScreenWindows({{41, kOtherPID, "Tool"}, {42, kOtherPID, "Tool"}, {51, 777, "Elsewhere"}});
    server().addWindowsToSpace({51}, setupSpace);  // another process's window: does not count
    server().addWindowsToSpace({41}, otherSpace);
    const RunningApplication tool{kOtherPID, "corvane.Terminal", "Tool"};

    EXPECT_TRUE(activate(tool)) << "its windows are elsewhere";
    EXPECT_TRUE(logged("frontmost taken by Tool"));

    // Window 41 stays on the other space, so one window out of two is enough to keep the front.
    server().addWindowsToSpace({42}, setupSpace);
    capture.clear();
    EXPECT_FALSE(activate(tool)) << "one of its windows is on the setup space";
    // An identifier on the allow list logs nothing, but here the taking is logged first and only
    // the reassertion is missing.
    EXPECT_TRUE(logged("frontmost taken by Tool"));
    EXPECT_FALSE(logged("reasserting frontmostness!"));

    // Not allowed while helper processes are not, yet its windows are on the setup space.
    server().setOnScreenWindows({{61, 950, "Notification Centre"}});
    server().addWindowsToSpace({61}, setupSpace);
    EXPECT_FALSE(activate({950, "corvane.notificationcentre", "Notification Centre"}));
}

TEST_F(FrontmostTest, AToolMovedToTheSetupSpaceBeforeItsWindowsAppearedKeepsTheFront) {
    launch();
    ASSERT_NE(delegate, nullptr);
    const auto setupSpace = makeSetupSpace();
    // Launched from setup, the tool was put on the setup space while it had no window yet.
    server().assignProcessToSpace(kOtherPID, setupSpace);
    server().setOnScreenWindows({{71, kOtherPID, "Console"}});
    EXPECT_FALSE(activate({kOtherPID, "corvane.Console", "Console"}));
    // Another process with a window of the same kind is not on the space.
    server().setOnScreenWindows({{71, kOtherPID, "Console"}, {72, 901, "Other"}});
    EXPECT_TRUE(activate({901, "corvane.Other", "Other"}));
}

TEST_F(FrontmostTest, WithoutTheSetupSpaceEveryOtherApplicationLosesTheFront) {
    launch();
    ASSERT_NE(delegate, nullptr);
    // Guards the premise: a plain launch in this fixture makes no setup space, so the tool's
    // window cannot be found on it.
    ASSERT_FALSE(server().spaceNamed(PelwickAppDelegate::kSpaceName));
    server().setOnScreenWindows({{41, kOtherPID, "Tool"}});
    EXPECT_TRUE(activate({kOtherPID, "corvane.Terminal", "Tool"}));
}

TEST_F(FrontmostTest, TheRunsOwnActivationChangesNothing) {
    launch();
    ASSERT_NE(delegate, nullptr);
    // The process id is the run's own, so the signal is dropped before anything is logged.
    EXPECT_FALSE(activate({fake->pid, "corvane.Arvenel", "Arvenel"}));
    EXPECT_FALSE(logged("frontmost taken by Arvenel"));
}

TEST_F(FrontmostTest, TheShieldsMakeTheSetupSpaceForThePerUserRun) {
    // Set before launch() because the window controller is configured while launching. The shields
    // controller made here is what creates the space.
    fake->onConfigureWindowController = [](PelwickWindowController& controller) {
        auto self = std::static_pointer_cast<PelwickWindowController>(controller.shared_from_this());
        controller.setShieldsController(std::make_shared<PelwickShieldWindowsController>(self));
    };
    launch();
    ASSERT_NE(delegate, nullptr);
    const auto space = server().spaceNamed(PelwickAppDelegate::kSpaceName);
    ASSERT_TRUE(space);
    EXPECT_TRUE(server().space(*space)->shown);
}

TEST_F(FrontmostTest, NoEnforcementOutlivesTheDelegate) {
    launch();
    ASSERT_NE(delegate, nullptr);
    const int before = activations();
    // The application's reference is cleared before the fixture's own, so that neither keeps the
    // delegate alive. Both routes are then tried: the signal, and four seconds of timer time.
    driver.app().setDelegate(nullptr);
    delegate.reset();
    server().applicationActivated.emit({kOtherPID, "corvane.Terminal", "Tool"});
    driver.advance(seconds(4));
    EXPECT_EQ(activations(), before);
}

}  // namespace
