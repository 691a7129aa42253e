/*
 * Exercises window ordering and key status, event and key routing, screens, appearance,
 * first-frame work, spaces and the main-thread rule. A test that needs an application declares a
 * UITestDriver before its windows, so the driver is destroyed after them, and reads results back
 * through driver.app(). Input takes one of two paths: sendEvent hands a mouse event straight to a
 * window, while sendKey goes through the driver once a window has been made key. The last test
 * swaps in its own TreeObserver to see what a presenter would be told.
 */
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TreeObserver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform::ui {
namespace {

std::shared_ptr<Window> makeWindow(Rect frame, int level = 0, unsigned style = Titled) {
    auto w = std::make_shared<Window>(frame, style);
    // The level is set before the window is returned, so it is already in place when the caller
    // orders the window front.
    w->level.set(level);
    return w;
}

TEST(Window, OrderingFollowsLevelsThenRecency) {
    UITestDriver driver;
    auto shield = makeWindow({0, 0, 1920, 1080}, 9);
    auto setup = makeWindow({510, 190, 900, 700}, 10);
    auto other = makeWindow({0, 0, 100, 100}, 9);
    // The window at level 10 is ordered front first and the two at level 9 after it. Level wins
    // over recency, so it stays on top; between the equals the later one, other, lies above
    // shield.
    setup->makeKeyAndOrderFront();
    shield->orderFront();
    other->orderFront();
    auto order = driver.app().orderedWindows();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], setup.get());
    EXPECT_EQ(order[1], other.get());
    EXPECT_EQ(order[2], shield.get());
    EXPECT_TRUE(setup->isKey());
    setup->orderOut();
    EXPECT_FALSE(setup->isVisible());
    // Checks only that a window taken off screen gives up key status, not which window, if any,
    // gets it next.
    EXPECT_NE(driver.app().keyWindow(), setup.get());
}

TEST(Window, BorderlessWindowsDoNotBecomeKeyUnlessTheyAllowIt) {
    struct KeyableWindow : Window {
        using Window::Window;
        bool canBecomeKey() const override { return true; }
    };
    UITestDriver driver;
    auto plain = makeWindow({0, 0, 100, 100}, 0, Borderless);
    plain->makeKeyAndOrderFront();
    EXPECT_FALSE(plain->isKey());
    // Only a frame is given, so the style is the constructor's default and not the Titled that
    // makeWindow would pass.
    auto keyable = std::make_shared<KeyableWindow>(Rect{0, 0, 100, 100});
    keyable->makeKeyAndOrderFront();
    EXPECT_TRUE(keyable->isKey());
}

TEST(Window, TheEventHookSeesEveryEventFirstAndMaySwallowIt) {
    UITestDriver driver;
    auto w = makeWindow({0, 0, 400, 300});
    int clicks = 0;
    auto button = std::make_shared<Button>("Go", [&](Control&) { ++clicks; });
    // The button covers x 10 to 90 and y 10 to 40, so the clicks at {20, 20} land inside it.
    button->frame.set({10, 10, 80, 30});
    w->contentView()->addSubview(button);
    w->makeKeyAndOrderFront();
    std::vector<EventType> hooked;
    bool swallow = false;
    // The hook captures swallow by reference, so setting the flag later changes its answer without
    // installing it again.
    w->setEventHook([&](const Event& e) {
        hooked.push_back(e.type);
        return swallow;
    });
    w->sendEvent(Event::mouseDown({20, 20}));
    w->sendEvent(Event::mouseUp({20, 20}));
    EXPECT_EQ(clicks, 1);
    swallow = true;
    w->sendEvent(Event::mouseDown({20, 20}));
    w->sendEvent(Event::mouseUp({20, 20}));
    EXPECT_EQ(clicks, 1);
    // Two presses and two releases: the swallowed pair reached the hook as well, though the button
    // saw nothing of it.
    EXPECT_EQ(hooked.size(), 4u);
}

TEST(Window, KeysGoToTheFirstResponderThenToKeyEquivalents) {
    UITestDriver driver;
    auto w = makeWindow({0, 0, 400, 300});
    auto field = std::make_shared<TextField>();
    field->frame.set({10, 10, 200, 24});
    int defaults = 0;
    auto ok = std::make_shared<Button>("OK", [&](Control&) { ++defaults; });
    // A carriage return as key equivalent is what lets this button answer Return while the text
    // field has the focus.
    ok->keyEquivalent.set("\r");
    ok->frame.set({300, 250, 80, 30});
    w->contentView()->addSubview(field);
    w->contentView()->addSubview(ok);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(field.get()));
    driver.sendKey(Event::keyDown("h"));
    driver.sendKey(Event::keyDown("i"));
    EXPECT_EQ(field->stringValue(), "hi");
    EXPECT_TRUE(driver.sendKey(Key::Return));  // the field has no action: the default button takes it
    EXPECT_EQ(defaults, 1);
    // Without the key equivalent nobody is left to take Return, and sendKey reports that by
    // answering false.
    ok->keyEquivalent.set("");
    EXPECT_FALSE(driver.sendKey(Key::Return));
    EXPECT_EQ(defaults, 1);
    EXPECT_FALSE(driver.sendKey(Key::Escape));
}

TEST(Window, EscapeReachesCancelOperationAlongTheResponderChain) {
    struct Canceller : View {
        int cancels = 0;
        // The comma operator counts the call and then answers true, which marks Escape as handled.
        bool cancelOperation() override { return ++cancels, true; }
    };
    UITestDriver driver;
    auto w = makeWindow({0, 0, 400, 300});
    auto pane = std::make_shared<Canceller>();
    auto inner = std::make_shared<TextField>();
    // The field sits inside the pane, so an Escape the field does not handle travels up the chain
    // to the pane's cancelOperation.
    pane->addSubview(inner);
    w->contentView()->addSubview(pane);
    w->makeKeyAndOrderFront();
    w->makeFirstResponder(inner.get());
    EXPECT_TRUE(driver.sendKey(Key::Escape));
    EXPECT_EQ(pane->cancels, 1);
    // A repeated Escape is still an Escape; the hook can tell them apart.
    bool sawRepeat = false;
    // The comma operator stores the flag and then answers false, so the event is noted but not
    // swallowed and still reaches the pane.
    w->setEventHook([&](const Event& e) { return sawRepeat = e.isRepeat, false; });
    driver.sendKey(Key::Escape, NoModifier, true);
    EXPECT_TRUE(sawRepeat);
    EXPECT_EQ(pane->cancels, 2);
}

TEST(Screens, ChangesAreAnnouncedAndWindowsFindTheirScreen) {
    UITestDriver driver;
    int notices = 0;
    auto sub = driver.app().screensChanged.connect([&] { ++notices; });
    // The second screen lies to the right of x 1920 and spans x 1920 to 3200 and y 0 to 800, under
    // display number 7.
    auto second = std::make_shared<Screen>("Side", Rect{1920, 0, 1280, 800}, 7u,
                                           std::string("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    driver.app().addScreen(second);
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(driver.app().screens().size(), 2u);
    EXPECT_EQ(driver.app().mainScreen(), driver.app().screens()[0].get());
    // The UUID was given in lower case and reads back in upper case, so compare it in that form.
    EXPECT_EQ(second->displayUUID(), std::optional<std::string>("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(driver.app().windowServer().displayUUID(7), second->displayUUID());

    auto w = makeWindow({2000, 100, 300, 200});
    EXPECT_EQ(w->screen(), second.get());
    w->center();
    // The middle of the second screen is {2560, 400}. Taking off half of the 300 by 200 window
    // gives the origin {2410, 300}.
    EXPECT_EQ(w->frame().origin, (Point{1920 + 640 - 150, 400 - 100}));
    driver.app().removeScreen(*second);
    EXPECT_EQ(notices, 2);
    // The frame still lies where the removed screen was, so the window is on no screen rather than
    // falling back to the main one.
    EXPECT_EQ(w->screen(), nullptr);
    auto offscreen = makeWindow({-500, -500, 10, 10});
    EXPECT_EQ(offscreen->screen(), nullptr);
}

// Work that waits for the run's first frame runs when the presenter reports
// it, once and in the order asked; work asked for after it (also from inside
// that work) goes on the main queue instead of running inside the call.
TEST(FirstFrame, WaitingWorkRunsOnceInOrderAndLaterWorkIsQueued) {
    UITestDriver driver;
    auto& app = driver.app();
    std::vector<std::string> ran;
    app.whenFirstFrameShown([&] {
        ran.push_back("first");
        // This request is made while firstFrameWasShown is running the waiting work, so it lands
        // on the main queue and is absent from the check right after that call.
        app.whenFirstFrameShown([&] { ran.push_back("asked while running"); });
    });
    app.whenFirstFrameShown([&] { ran.push_back("second"); });
    // Draining the queue before the frame shows that waiting work is held apart from the main
    // queue.
    driver.runUntilIdle();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the frame";
    EXPECT_FALSE(app.hasShownFirstFrame());

    app.firstFrameWasShown();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    app.whenFirstFrameShown([&] { ran.push_back("asked after"); });
    EXPECT_EQ(ran.size(), 2u) << "queued, not run inside the call";
    driver.runUntilIdle();
    // The nested request was queued during the report and the other one after it, so they run in
    // that order.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "asked while running", "asked after"}));

    app.firstFrameWasShown();
    driver.runUntilIdle();
    EXPECT_EQ(ran.size(), 4u) << "a second report runs nothing again";
    EXPECT_TRUE(app.hasShownFirstFrame());
}

TEST(Screens, ADisplayWithoutANumberOrAValidUuidHasNoUuid) {
    // A string that does not parse as a UUID is dropped, not handed back as it was given.
    Screen unnumbered("A", {0, 0, 10, 10}, std::nullopt, std::string("not-a-uuid"));
    EXPECT_FALSE(unnumbered.displayNumber());
    EXPECT_FALSE(unnumbered.displayUUID());
}

TEST(Appearance, ChangesReachEveryViewThatFollowsIt) {
    UITestDriver driver;
    auto w = makeWindow({0, 0, 200, 200});
    auto follower = std::make_shared<View>();
    auto ownLight = std::make_shared<View>();
    ownLight->appearance.set(Appearance::Light);
    auto childOfOwn = std::make_shared<View>();
    // The child has no appearance of its own and takes Light from its parent, which shields it
    // from the application's change.
    ownLight->addSubview(childOfOwn);
    w->contentView()->addSubview(follower);
    w->contentView()->addSubview(ownLight);
    w->orderFront();
    int followerNotices = 0, childNotices = 0;
    auto s1 = follower->effectiveAppearanceChanged.connect([&] { ++followerNotices; });
    auto s2 = childOfOwn->effectiveAppearanceChanged.connect([&] { ++childNotices; });
    // Taken before the changes as a baseline; the check at the end asks for growth, not for an
    // exact count.
    const auto requests = follower->displayRequests();

    driver.app().appearance.set(Appearance::Dark);
    EXPECT_EQ(follower->effectiveAppearance(), Appearance::Dark);
    EXPECT_EQ(childOfOwn->effectiveAppearance(), Appearance::Light);
    EXPECT_EQ(followerNotices, 1);
    EXPECT_EQ(childNotices, 0);

    w->appearance.set(Appearance::Light);  // the window's own overrides the application's
    EXPECT_EQ(follower->effectiveAppearance(), Appearance::Light);
    EXPECT_EQ(followerNotices, 2);
    w->setViewsNeedDisplay();
    EXPECT_GT(follower->displayRequests(), requests);
}

TEST(Window, SpacesCollectWindowsByNumber) {
    UITestDriver driver;
    auto& server = driver.app().windowServer();
    auto w = makeWindow({0, 0, 10, 10});
    const auto space = server.createSpace(1, Value::dictionary({{"name", "Arvenel Space"}}));
    // Zero is the answer for a space that could not be created, so a real space has a nonzero
    // number.
    ASSERT_NE(space, 0u);
    server.addWindowsToSpace({w->windowNumber()}, space);
    server.showSpace(space);
    server.setSpaceAbsoluteLevel(space, 400);
    ASSERT_NE(server.space(space), nullptr);
    EXPECT_TRUE(server.space(space)->windows.count(w->windowNumber()));
    EXPECT_TRUE(server.space(space)->shown);
    // Once the server refuses spaces, createSpace fails with 0 instead of making another one.
    server.refuseSpaces(true);
    EXPECT_EQ(server.createSpace(1, {}), 0u);
}

TEST(ThreadRules, ToolkitObjectsTouchedOffTheMainThreadFailAnAssertion) {
#ifdef NDEBUG
    // NDEBUG compiles assertions out, so there would be no death to observe.
    GTEST_SKIP() << "the assertion exists in debug builds";
#else
    // The threadsafe style runs the test binary again for the child process instead of only
    // forking, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            UITestDriver driver;
            auto view = std::make_shared<View>();
            std::thread t([&] { view->hidden.set(true); });
            t.join();
        },
        "");
#endif
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// Records which windows the presenter was told changed.
class ChangedWindows final : public TreeObserver {
public:
    void windowListChanged() override {}
    // Repeats are kept, so a window announced twice would fail the comparison with a one-element
    // list.
    void windowChanged(Window& window) override { changed.push_back(&window); }
    void windowDestroyed(Window*) override {}
    void viewChanged(View&) override {}
    void subviewsChanged(View&) override {}
    void viewDestroyed(View*) override {}
    void menuChanged(Menu*) override {}
    void screensChanged() override {}
    void flush() override {}
    // Borrowed pointers in the order of the notices; the test keeps the windows alive.
    std::vector<Window*> changed;
};

// A presenter draws a window's own background only when told the window
// changed: a new appearance of the application must tell it, or the window
// stays light behind dark controls.
TEST(Window, ANewApplicationAppearanceTellsThePresenterEveryWindowThatFollowsIt) {
    UITestDriver driver;
    auto follows = makeWindow({0, 0, 400, 300});
    auto ownLight = makeWindow({0, 0, 200, 100});
    ownLight->appearance.set(Appearance::Light);
    // Both windows are shown before the observer is installed, so notices about ordering do not
    // end up in its list.
    follows->orderFront();
    ownLight->orderFront();
    ChangedWindows observer;
    // The observer is a local that is destroyed before the windows and the driver, so the previous
    // one is kept here and put back at the end.
    TreeObserver* previous = driver.app().treeObserver();
    driver.app().setTreeObserver(&observer);
    driver.app().appearance.set(Appearance::Dark);
    // The window with its own Light appearance is absent because its effective appearance did not
    // change.
    EXPECT_EQ(observer.changed, std::vector<Window*>{follows.get()});
    EXPECT_EQ(follows->effectiveAppearance(), Appearance::Dark);
    observer.changed.clear();
    driver.app().appearance.set(Appearance::Dark);
    EXPECT_TRUE(observer.changed.empty()) << "no change, no notice";
    driver.app().setTreeObserver(previous);
}

}  // namespace
}  // namespace platform::ui
