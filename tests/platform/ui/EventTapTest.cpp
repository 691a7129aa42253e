/*
 * Checks event taps, filters that see events before any window does. A tap has a mask of event
 * types and a handler that returns true to drop an event. Window::sendEvent asks the enabled taps
 * first, then the window's own hook, then the view, so the tests record what arrives at each
 * stage. A tap works while it is enabled and its owner still holds it.
 */
#include "platform/ui/EventTap.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::ui {
namespace {

// A type's number is its bit in the mask: (1 << 30) + (1 << 31) = 0x40000000 + 0x80000000.
constexpr std::uint64_t kGestureMask = 0xC0000000;  // magnify (30) and swipe (31)

// A view that records every mouse, scroll and gesture event that reaches it.
struct RecordingView : View {
    using View::View;
    // Types in order of arrival. Each handler uses the comma operator to record the type and then
    // return true, so the event counts as handled.
    std::vector<EventType> seen;
    bool mouseDown(const Event& e) override { return seen.push_back(e.type), true; }
    bool mouseUp(const Event& e) override { return seen.push_back(e.type), true; }
    bool scrollWheel(const Event& e) override { return seen.push_back(e.type), true; }
    bool swipe(const Event& e) override { return seen.push_back(e.type), true; }
};

// The location {20, 20} lies inside the 400 by 300 view, so mouse events reach it.
Event eventOfType(EventType type) {
    Event e;
    e.type = type;
    e.location = {20, 20};
    return e;
}

struct WindowFixture {
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 400, 300}, Titled);
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>(Rect{0, 0, 400, 300});
    std::vector<EventType> hooked;

    WindowFixture() {
        window->setContentView(view);
        window->makeKeyAndOrderFront();
        // Returning false lets the event go on to the view after it is recorded. The hook captures
        // this, so a fixture must stay where it was built and not be copied.
        window->setEventHook([this](const Event& e) {
            hooked.push_back(e.type);
            return false;
        });
    }
};

TEST(EventTap, AGestureTapDropsMagnifyAndSwipeBeforeTheWindowSeesThemAndNothingElse) {
    WindowFixture f;
    std::vector<EventType> tapped;
    auto tap = EventTap::create(kGestureMask, [&](const Event& e) {
        tapped.push_back(e.type);
        return true;
    });
    ASSERT_NE(tap, nullptr);
    tap->setEnabled(true);

    struct Case {
        EventType type;
        bool dropped;
    };
    const Case cases[] = {
        {EventType::Swipe, true},       {EventType::Magnify, true},  {EventType::MouseDown, false},
        {EventType::MouseUp, false},    {EventType::ScrollWheel, false}, {EventType::MouseMoved, false},
        {EventType::MouseDragged, false}, {EventType::KeyDown, false}, {EventType::KeyUp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        f.hooked.clear();
        tapped.clear();
        const auto event = eventOfType(c.type);
        // Asks the taps directly, without a window. That also fills tapped, so it is cleared again
        // and the check below counts just the one question asked by sendEvent.
        EXPECT_EQ(EventTap::dropsEvent(event), c.dropped);
        tapped.clear();
        const bool handled = f.window->sendEvent(event);
        if (c.dropped) {
            EXPECT_TRUE(handled) << "a dropped event counts as consumed";
            EXPECT_TRUE(f.hooked.empty()) << "the window's own hook must not see a dropped event";
            EXPECT_EQ(tapped, std::vector<EventType>{c.type});
        } else {
            EXPECT_EQ(f.hooked, std::vector<EventType>{c.type});
            EXPECT_TRUE(tapped.empty()) << "a tap is asked only about the types in its mask";
        }
    }
    // Swipe is missing because the tap dropped it. Moves, drags and keys passed the tap too, but
    // RecordingView has no override that records them.
    EXPECT_EQ(f.view->seen,
              (std::vector<EventType>{EventType::MouseDown, EventType::MouseUp, EventType::ScrollWheel}));
}

TEST(EventTap, FiltersOnlyWhileEnabledAndWhileItsOwnerKeepsIt) {
    WindowFixture f;
    const auto swipe = eventOfType(EventType::Swipe);
    auto tap = EventTap::create(kGestureMask, [](const Event&) { return true; });
    ASSERT_NE(tap, nullptr);
    EXPECT_FALSE(tap->isEnabled()) << "a tap is made disabled";
    EXPECT_EQ(tap->eventMask(), kGestureMask);

    // The size of seen tells whether the swipe got through: 1 with the tap disabled, still 1 while
    // enabled, then 2 and 3 once it is disabled and released.
    f.window->sendEvent(swipe);
    EXPECT_EQ(f.view->seen.size(), 1u);

    tap->setEnabled(true);
    f.window->sendEvent(swipe);
    EXPECT_EQ(f.view->seen.size(), 1u);

    tap->setEnabled(false);
    f.window->sendEvent(swipe);
    EXPECT_EQ(f.view->seen.size(), 2u);

    tap->setEnabled(true);
    // Still enabled when released: giving up the last pointer is enough to end the filtering.
    tap.reset();
    EXPECT_FALSE(EventTap::dropsEvent(swipe)) << "a released tap leaves the event stream";
    f.window->sendEvent(swipe);
    EXPECT_EQ(f.view->seen.size(), 3u);
}

TEST(EventTap, EveryMatchingTapIsAskedUntilOneDropsTheEvent) {
    UITestDriver driver;
    std::vector<int> asked;
    // Taps are asked in the order made. A swipe passes 1, skips 2 by its mask and is dropped by 3,
    // so 4 is never asked. Magnify skips 3 as well and is dropped by 4.
    auto keep = EventTap::create(kGestureMask, [&](const Event&) { return asked.push_back(1), false; });
    auto otherTypes = EventTap::create(~kGestureMask, [&](const Event&) { return asked.push_back(2), true; });
    auto drop = EventTap::create(std::uint64_t{1} << 31, [&](const Event&) { return asked.push_back(3), true; });
    auto after = EventTap::create(kGestureMask, [&](const Event&) { return asked.push_back(4), true; });
    for (const auto& tap : {keep, otherTypes, drop, after}) tap->setEnabled(true);

    EXPECT_TRUE(EventTap::dropsEvent(eventOfType(EventType::Swipe)));
    EXPECT_EQ(asked, (std::vector<int>{1, 3}));

    asked.clear();
    EXPECT_TRUE(EventTap::dropsEvent(eventOfType(EventType::Magnify)));
    EXPECT_EQ(asked, (std::vector<int>{1, 4})) << "the swipe-only tap is not asked about magnify";
}

TEST(EventTap, ATapThatDropsKeysKeepsThemFromTextEditingToo) {
    WindowFixture f;
    // The mask has every bit set, so the choice of what to drop lies with the handler alone.
    auto tap = EventTap::create(~std::uint64_t{0}, [](const Event& e) { return e.type == EventType::KeyDown; });
    ASSERT_NE(tap, nullptr);
    tap->setEnabled(true);
    // True means the event was taken; the tap took it before the window's hook could record it.
    // With the tap off, the hook records the key and its own false is the answer.
    EXPECT_TRUE(f.window->offerToEventHook(Event::keyDown("a")));
    EXPECT_TRUE(f.hooked.empty());
    tap->setEnabled(false);
    EXPECT_FALSE(f.window->offerToEventHook(Event::keyDown("a")));
    EXPECT_EQ(f.hooked, std::vector<EventType>{EventType::KeyDown});
}

}  // namespace
}  // namespace platform::ui
