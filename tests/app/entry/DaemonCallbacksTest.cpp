// The daemon's callbacks (the window picture, the exit request), the menu's
// tool actions (the server-switch menu, the log console and the terminal on
// the setup space) and the first-login transition of the per-user run.

#include "app/entry/DelegateTestSupport.h"

#include "app/panes/PelwickViewController.h"
#include "app/system/FrankenDrummetManager.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickStatusViewController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/prelogin/PreloginTasksManager.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowServer.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeCirrantManager.h"

#include <algorithm>
#include <thread>

namespace {

// Every navigation call reports true straight away on the caller's thread, so a flow that shows
// this pane is not kept waiting by it.
class PlainPane : public PelwickViewController {
public:
    void forwardPaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void backwardPaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void alternatePaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void cancelPaneWithHandler(NavigationHandler h) override { h(*this, true); }
};

// Hands out the same pane on every call, which lets launch compare the current view controller
// with item->pane by pointer.
class PlainItem : public HXFlowItem {
public:
    std::shared_ptr<PelwickViewController> viewController() override { return pane; }
    std::shared_ptr<PlainPane> pane = std::make_shared<PlainPane>();
};

using fakes::FakeCirrantManager;
using CountingAutoAdvance = fakes::FakeAutoAdvanceManager;

// Counts the phase-one signals and confirms each one at once. The counter is atomic, so it may be
// raised on one thread and read on another.
class PhaseOneAgent : public FakeUserAgent {
public:
    std::atomic<int> phaseOneSignals{0};
    void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> completion) override {
        ++phaseOneSignals;
        completion(true);
    }
};

// Tests choose between two ways in: makeUnlaunched builds a delegate and its state without
// starting the flow, which is enough for callbacks and tool actions, while launch runs the real
// start until a pane is on screen.
class CallbacksTest : public DelegateTest {
protected:
    CallbacksTest() {
        fake->userAgent = agent;
        // The one-time setup items in the tests below are filed under this same name, which is how
        // the delegate's lookup finds them.
        fake->shortName = "tester";
    }

    // The platform with the managers these tests look at.
    PelwickAppDelegate::Platform platformWithManagers() {
        // The two manager factories return the fixture's own objects, so a test can read what the
        // delegate did to them. The prelogin manager is the real class, made anew on each call, so
        // its log lines and analytics are real too.
        auto platform = fake->platform();
        platform.factories.autoAdvanceManager = [a = autoAdvance] { return a; };
        platform.factories.cirrantManagerWithUserAgent = [c = cirrant](std::shared_ptr<HXUAProtocol>) { return c; };
        platform.factories.preloginTasksManager = [] { return std::make_shared<PreloginTasksManager>(); };
        // The capture copies the existing function before the assignment replaces it. The wrapper
        // thus records the arguments and passes the call on; capturing platform itself and calling
        // its member would lead back into the wrapper.
        platform.openApplication = [this, open = platform.openApplication](
                                       const std::string& path, const std::vector<std::string>& arguments,
                                       std::function<void(std::optional<platform::Error>, std::int64_t)> done) {
            openArguments = arguments;
            open(path, arguments, std::move(done));
        };
        return platform;
    }

    // A per-user run of the given secondary type, with its state object, not launched.
    void makeUnlaunched(HXSecondaryType secondary = HXSecondaryType::None) {
        // May be called again in the same test to get a delegate that has not yet made its
        // transition. Settings on fake, such as openedPID or screenLockEnabled, carry over, and so
        // does ended.
        delegate = PelwickAppDelegate::create(platformWithManagers());
        ASSERT_TRUE(delegate);
        delegate->setSecondaryDrummetType(secondary);
        // The state is built with the same secondary type the delegate was just given, and with
        // the delegate's own factories, so both work with the same managers.
        auto state = SetupStateManager::create(HXPrimaryType::MiniDrummet, secondary, 501,
                                               delegate->platform().factories, delegate.get());
        delegate->setSetupStateManager(state);
        driver.app().setDelegate(delegate);
        // The quit is recorded in a flag, which is what the tests look at to tell whether the run
        // has ended.
        driver.app().setTerminationHandler([this] { ended = true; });
    }

    // A launched per-user run showing one plain pane, with shield windows.
    void launch() {
        // The hook has to be in place before finishLaunching, since the window controller is
        // configured during the launch. It receives a plain reference, so shared_from_this is
        // needed to give the shield controller a shared pointer.
        fake->onConfigureWindowController = [this](PelwickWindowController& controller) {
            auto shared = std::static_pointer_cast<PelwickWindowController>(controller.shared_from_this());
            shields = std::make_shared<PelwickShieldWindowsController>(shared);
            controller.setShieldsController(shields);
        };
        auto registry = std::make_shared<HXFlowItemRegistry>();
        HXFlowItemDescriptor descriptor;
        descriptor.kind = HXFlowItemKind::Country;
        // The registry holds this one item, and it supports exactly the run that is launched here,
        // a MiniDrummet without a secondary type, so the flow has a single pane to arrive at.
        descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
        descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
        descriptor.make = [item = item](const std::shared_ptr<SetupStateManager>&) { return item; };
        registry->registerDescriptor(std::move(descriptor));
        auto platform = platformWithManagers();
        platform.flowItemRegistry = registry;
        delegate = PelwickAppDelegate::create(std::move(platform));
        ASSERT_TRUE(delegate);
        driver.app().setDelegate(delegate);
        driver.app().setTerminationHandler([this] { ended = true; });
        driver.app().finishLaunching();
        // The pane arrives through queued work, so the launch counts as done once it is current. A
        // failure here leaves only this helper, not the test that called it.
        ASSERT_TRUE(pumpUntil([&] { return delegate->windowController()->currentViewController() == item->pane; }));
    }

    platform::ui::WindowServer& server() { return driver.app().windowServer(); }
    // Returns the new space's id, which the tests compare with the space a tool's process ends up
    // in.
    std::uint64_t makeSetupSpace() {
        return server().createSpace(1, platform::Value::dictionary({{"name", platform::Value("Arvenel Space")}}));
    }

    std::shared_ptr<PhaseOneAgent> agent = std::make_shared<PhaseOneAgent>();
    std::shared_ptr<CountingAutoAdvance> autoAdvance = std::make_shared<CountingAutoAdvance>();
    std::shared_ptr<FakeCirrantManager> cirrant = std::make_shared<FakeCirrantManager>();
    std::shared_ptr<PlainItem> item = std::make_shared<PlainItem>();
    std::shared_ptr<PelwickShieldWindowsController> shields;
    std::shared_ptr<PelwickAppDelegate> delegate;
    std::vector<std::string> openArguments;
    bool ended = false;
};

// --- the daemon's callbacks

TEST_F(CallbacksTest, ExitRequestIsAnsweredYesBeforeTheApplicationQuits) {
    makeUnlaunched();
    std::optional<bool> answer;
    // Starts as true so that the check below fails if the callback never runs; a false can come
    // only from the callback having seen ended unset.
    bool endedWhenAnswered = true;
    // The request comes in on a second thread. Joining it before the checks means the answer was
    // given during the call itself, without any help from the main queue.
    std::thread([&] {
        delegate->exitDrummetApp([&](bool yes) {
            answer = yes;
            endedWhenAnswered = ended;
        });
    }).join();
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_FALSE(endedWhenAnswered);

    // The quit itself waits on the main queue, and ended becomes true only when that queue is run.
    driver.runUntilIdle();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(delegate->pelwickManager()->okToQuit());
}

TEST_F(CallbacksTest, WindowPictureIsTakenOnTheMainQueueWithItsPosition) {
    driver.app().setScreens({std::make_shared<platform::ui::Screen>("Main", platform::ui::Rect{0, 0, 1920, 1080}, 7),
                             std::make_shared<platform::ui::Screen>("Side", platform::ui::Rect{1920, 0, 1280, 800}, 9)});
    launch();
    platform::ui::Window* window = delegate->windowController()->window();
    ASSERT_TRUE(window);

    // Expected y is the main screen's height minus the window's top edge, whichever screen holds
    // the window. On the side screen, 800 high, it is still 1080 - (100 + 600) = 380, and for the
    // window off all screens 1080 - (-5000 + 600) = 5480. The screen number is that of the screen
    // under the window, 7 or 9, or null.
    struct Case {
        platform::ui::Rect frame;
        double x;
        double y;
        platform::Value screen;
    };
    const std::vector<Case> cases = {
        // y grows upward from the main screen's bottom: 1080 - (200 + 600).
        {{100, 200, 800, 600}, 100, 280, platform::Value(7)},
        {{2000, 100, 800, 600}, 2000, 380, platform::Value(9)},
        {{-5000, -5000, 800, 600}, -5000, 5480, platform::Value()},  // on no screen
    };
    for (const auto& c : cases) {
        window->frame.set(c.frame);
        std::optional<platform::Value> reply;
        // Once the thread is joined the request has been made but not answered. The callback holds
        // a reference to reply, so the queue is run within the same round of the loop, while reply
        // still exists.
        std::thread([&] { delegate->getDrummetWindowRepresentationFromApp([&](platform::Value d) { reply = d; }); })
            .join();
        EXPECT_FALSE(reply) << "built on the main queue, not on the daemon's";
        driver.runUntilIdle();
        ASSERT_TRUE(reply);
        const platform::Value* data = reply->find("kHXWindowDataKey");
        ASSERT_TRUE(data && data->dataValue());
        // The fake picture spells out the window's size, so this shows that the right window was
        // captured; the size is the same in all three cases.
        EXPECT_EQ(std::string(data->dataValue()->begin(), data->dataValue()->end()), "FAKE-TIFF 800x600");
        EXPECT_EQ(reply->find("kHXWindowXPosKey")->realValue(), c.x);
        EXPECT_EQ(reply->find("kHXWindowYPosKey")->realValue(), c.y);
        const platform::Value* screen = reply->find("kHXWindowScreenNumberKey");
        // A missing key gives a null pointer here, whereas the window on no screen must have the
        // key with a null value in it.
        ASSERT_TRUE(screen);
        EXPECT_EQ(*screen, c.screen);
    }
}

TEST_F(CallbacksTest, WindowPictureBeforeTheWindowExistsIsEmpty) {
    makeUnlaunched();
    // The optional tells a callback that never ran from one that delivered a null value; the
    // second is what is expected when there is no window yet.
    std::optional<platform::Value> reply;
    delegate->getDrummetWindowRepresentationFromApp([&](platform::Value d) { reply = d; });
    driver.runUntilIdle();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isNull());
}

// --- tool actions

TEST_F(CallbacksTest, SwitchMenuTogglesAndAutoAdvanceStaysCancelled) {
    // Must come before launch, so that the build already counts as internal when the shield
    // windows and their status view are made.
    makeInternalBuild();
    launch();
    ASSERT_TRUE(shields);
    auto status = shields->statusViewController();
    ASSERT_TRUE(status);
    // The first state is read and not assumed: the test requires that one call flips it and a
    // second brings it back.
    const bool hiddenAtStart = status->isSwitchItemHidden();

    delegate->showSwitchControl();
    EXPECT_NE(status->isSwitchItemHidden(), hiddenAtStart);
    delegate->showSwitchControl();
    EXPECT_EQ(status->isSwitchItemHidden(), hiddenAtStart);
    // Each of the two calls cancels auto-advance, also the one that hides the item again, hence 2.
    EXPECT_EQ(autoAdvance->cancels(), 2);
}

TEST_F(CallbacksTest, LaunchedToolWindowsMoveToTheSetupSpace) {
    makeUnlaunched();
    const std::uint64_t space = makeSetupSpace();
    // The fake reports this process id for the launched tool, and the delegate uses it to pick the
    // tool's windows out of the list on screen.
    fake->openedPID = 777;

    delegate->showConsole();
    EXPECT_TRUE(fake->calls.contains("openApplication " + fake->consolePath));
    EXPECT_EQ(openArguments, (std::vector<std::string>{"-CorvanePersistence", "NO"}));
    EXPECT_EQ(autoAdvance->cancels(), 1);

    // The windows show up after three seconds, among another process's.
    driver.runUntilIdle();
    // Two seconds are too early for a look. With one more the clock reaches three, and the windows
    // listed in between are found.
    driver.advance(std::chrono::seconds(2));
    EXPECT_FALSE(server().spaceOfProcess(777));
    server().setOnScreenWindows({{30, 12, "Other"}, {31, 777, "Console"}, {32, 777, "Console"}});
    driver.advance(std::chrono::seconds(1));
    EXPECT_EQ(server().spaceOfProcess(777), std::optional<std::uint64_t>(space));
    // Windows 31 and 32 belong to process 777 and are moved; window 30 belongs to process 12 and
    // must stay out of the set.
    EXPECT_EQ(server().space(space)->windows, (std::set<std::uint32_t>{31, 32}));
    EXPECT_EQ(delegate->windowNumbersForPID(777), (std::vector<std::uint32_t>{31, 32}));
}

TEST_F(CallbacksTest, ToolThatNeverShowsWindowsIsMovedWithoutThemAfterTenSeconds) {
    makeUnlaunched();
    const std::uint64_t space = makeSetupSpace();
    fake->openedPID = 778;

    delegate->showTerminal();
    EXPECT_TRUE(fake->calls.contains("openApplication " + fake->terminalPath));
    driver.runUntilIdle();
    // 9900 ms and then 100 ms come to exactly ten seconds. Just before that the process still has
    // no space; at the limit it is assigned to the setup space even though no window was ever
    // listed for it.
    driver.advance(std::chrono::milliseconds(9900));
    EXPECT_FALSE(server().spaceOfProcess(778));
    driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(server().spaceOfProcess(778), std::optional<std::uint64_t>(space));
    EXPECT_TRUE(server().space(space)->windows.empty());
    driver.advance(std::chrono::seconds(5));  // and no more looking afterwards
}

TEST_F(CallbacksTest, FailedToolLaunchIsLoggedWithTheSafeErrorText) {
    // Both launches below fail with this one error, and the log is expected to give its domain and
    // code.
    fake->openApplicationError = platform::Error("corvane.workspace", 42);
    makeUnlaunched();
    makeSetupSpace();

    delegate->showConsole();
    delegate->showTerminal();
    EXPECT_TRUE(logged("Failed to launch Console: <Error domain: corvane.workspace, code 42>"));
    EXPECT_TRUE(logged("Failed to launch Terminal: <Error domain: corvane.workspace, code 42>"));
    // Eleven seconds go past the ten-second limit of the search, so a search started by mistake
    // would have finished and assigned a space by now.
    driver.advance(std::chrono::seconds(11));
    EXPECT_FALSE(server().spaceOfProcess(0)) << "a failed launch looks for no windows";
}

// --- the first-login transition

TEST_F(CallbacksTest, ContinuingRunTakesTheLocalSecretWhenTheScreenUnlocks) {
    // With the lock on and an item waiting, a continuing run signals phase one and registers an
    // observer, but leaves the item alone until the unlock notification arrives.
    fake->screenLockEnabled = true;
    fake->oneTimeSetupItems.emplace("tester", platform::Secret("s3cret-login-item"));
    makeUnlaunched(HXSecondaryType::FLO);

    delegate->doFirstLoginTransition(true);
    EXPECT_TRUE(logged("Performing first login transition"));
    EXPECT_EQ(agent->phaseOneSignals.load(), 1);
    EXPECT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 1u);
    EXPECT_FALSE(fake->calls.contains("takeOneTimeSetupItem tester")) << "taken only once the screen unlocks";

    fake->deliverDistributedNotification("corvane.screenIsUnlocked");
    driver.runUntilIdle();
    EXPECT_TRUE(logged("Screen has unlocked"));
    EXPECT_TRUE(logged("local secret: found"));
    ASSERT_TRUE(cirrant->localUserSecret());
    EXPECT_EQ(cirrant->localUserSecret()->reveal(), "s3cret-login-item");
    // The observer is removed after the first unlock, so a later one does not trigger another
    // lookup.
    EXPECT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 0u);

    // Once per process; the run goes on.
    delegate->doFirstLoginTransition(false);
    driver.runUntilIdle();
    EXPECT_EQ(loggedCount("Performing first login transition"), 1u);
    EXPECT_FALSE(ended);
    // The secret is passed on to the cloud-account state, but no part of it may turn up in any log
    // line.
    for (const auto& line : logLines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(CallbacksTest, ContinuingRunWithoutScreenLockOrItemWaitsForNothing) {
    fake->screenLockEnabled = false;
    makeUnlaunched(HXSecondaryType::None);
    delegate->doFirstLoginTransition(true);
    EXPECT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 0u);
    EXPECT_EQ(agent->phaseOneSignals.load(), 0) << "phase one is signalled only after an upgrade";

    // With the lock on but no item waiting, the unlock finds no secret.
    fake->screenLockEnabled = true;
    // A second delegate is needed because the first has already made its transition and would
    // ignore another call.
    makeUnlaunched(HXSecondaryType::None);
    delegate->doFirstLoginTransition(true);
    fake->deliverDistributedNotification("corvane.screenIsUnlocked");
    driver.runUntilIdle();
    EXPECT_TRUE(logged("local secret: not found"));
    EXPECT_FALSE(cirrant->localUserSecret());
    // Not finding a secret is no reason to quit; the run carries on without one.
    EXPECT_FALSE(ended);
}

TEST_F(CallbacksTest, EndingRunDiscardsTheItemAndQuitsOnce) {
    fake->oneTimeSetupItems.emplace("tester", platform::Secret("s3cret-login-item"));
    makeUnlaunched(HXSecondaryType::FLO);

    delegate->doFirstLoginTransition(false);
    // An ending run removes the item during the call itself, not at an unlock, and the secret is
    // not passed to the cloud-account state. Only the quit is left to the main queue.
    EXPECT_TRUE(fake->oneTimeSetupItems.empty()) << "the item must not outlive the run";
    EXPECT_FALSE(cirrant->localUserSecret());
    EXPECT_FALSE(ended) << "the quit goes through the main queue";
    driver.runUntilIdle();
    EXPECT_TRUE(ended);

    delegate->doFirstLoginTransition(false);
    driver.runUntilIdle();
    EXPECT_EQ(loggedCount("Performing first login transition"), 1u);
    // Discarding uses the same take call as a continuing run, and the repeated transition must not
    // issue it again.
    EXPECT_EQ(fake->calls.count("takeOneTimeSetupItem tester"), 1u);
}

// A run that ends at the first-login transition ends through the flow's
// termination sequence: the tasks before the first login (which end the
// run-time timer and note the disk-encryption facts) run before the
// termination tasks send the analytics, and only then does the run quit.
TEST_F(CallbacksTest, EndingRunQuitsThroughTheFlowsTerminationSequence) {
    launch();
    // Drops the calls made during the launch, so the entries found below must come from the
    // ending.
    fake->analytics->calls.clear();
    delegate->doFirstLoginTransition(false);
    ASSERT_TRUE(pumpUntil([&] { return ended; })) << "the run never quit";

    // The log and the analytics calls are copied once, because the iterators compared below must
    // belong to the same unchanging vectors.
    const auto lines = logLines();
    auto at = [&](const std::string& text) {
        // Gives the end iterator when no line matches. As end compares greater than every real
        // position, a missing line could pass for a late one; that is why the ASSERT_NE checks
        // come before the ordering.
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line == text; });
    };
    const auto transition = at("Performing first login transition");
    const auto preparing = at("Drummet is preparing to exit");
    const auto preloginDone = at("Completed prelogin tasks, calling completion");
    ASSERT_NE(preparing, lines.end()) << "the quit did not go through the termination sequence";
    ASSERT_NE(preloginDone, lines.end());
    EXPECT_LT(transition, preparing);
    EXPECT_LT(preparing, preloginDone);

    const auto sent = fake->analytics->calls.lines();
    auto position = [&](const std::string& prefix) {
        // Matches by prefix, so whatever follows the given text in a recorded call does not
        // matter, and returns the first such call.
        return std::find_if(sent.begin(), sent.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    const auto timerEnded = position("endTimerForKey minidrummet corvane.arvenel.Kivora.app_total_runtime");
    const auto encryptionNoted = position("noteFDEWasEnabled");
    const auto messagesSent = position("sendMessages");
    ASSERT_NE(timerEnded, sent.end());
    ASSERT_NE(encryptionNoted, sent.end());
    ASSERT_NE(messagesSent, sent.end());
    // Both prelogin entries must come before the first sendMessages. Their order relative to each
    // other is left open.
    EXPECT_LT(timerEnded, messagesSent);
    EXPECT_LT(encryptionNoted, messagesSent);
}

}  // namespace
