// The setup window's own classes: the rounded transparent window, the shield
// window, the content view, display UUIDs, and the intrinsic hosting view.

#include "app/window/HXDisplayUUIDStringForScreen.h"
#include "app/window/HXShieldWindow.h"
#include "app/window/IntrinsicHostingView.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowContentView.h"
#include "app/window/PelwickWindowEventDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::Event;
using platform::ui::Rect;

// Each offered event is counted before the answer is given, so a test can tell an event that was
// offered and let through from one that never came here.
struct SwallowingDelegate : PelwickWindowEventDelegate {
    bool swallow = true;
    int offered = 0;
    bool _swallowEvent(const Event&) override {
        ++offered;
        return swallow;
    }
};

class WindowClassesTest : public ::testing::Test {
protected:
    platform::ui::UITestDriver driver;
};

// The constructor is asked for a titled, closable window on purpose: the style passed in has to
// lose against the class's own.
TEST_F(WindowClassesTest, TheSetupWindowIsBorderlessRoundedAndShadowedWhateverWasAsked) {
    PelwickWindow window(Rect{0, 0, 900, 700}, platform::ui::Titled | platform::ui::Closable);
    EXPECT_EQ(window.styleMask(), platform::ui::Borderless);
    EXPECT_FALSE(window.opaque());
    EXPECT_EQ(window.backgroundColor(), platform::ui::Color::clear());
    EXPECT_TRUE(window.canBecomeKey());
    EXPECT_TRUE(window.canBecomeVisibleWithoutLogin());
    EXPECT_TRUE(window.hasShadow());
    auto& layer = window.contentView()->layer();
    // The radius is written out here instead of taken from a constant, so changing the window's
    // rounding fails this test.
    EXPECT_EQ(layer.cornerRadius(), 26.0);
    EXPECT_TRUE(layer.continuousCorners());
    EXPECT_TRUE(layer.masksToBounds());
    EXPECT_NE(dynamic_cast<PelwickWindowContentView*>(window.contentView()), nullptr);

    // A content view set later gets the same treatment.
    auto other = std::make_shared<platform::ui::View>();
    window.setContentView(other);
    EXPECT_EQ(other->layer().cornerRadius(), 26.0);
    EXPECT_EQ(window.viewDimmedBehindSheet(), other.get());

    // The expected origin is that of a 900 by 700 window in the middle of a 1920 by 1080 screen:
    // (1920 - 900) / 2 = 510 and (1080 - 700) / 2 = 190.
    window.center();
    EXPECT_EQ(window.frame().origin, (platform::ui::Point{510, 190}));
}

TEST_F(WindowClassesTest, TheEventDelegateMaySwallowEvents) {
    auto window = std::make_shared<PelwickWindow>(Rect{0, 0, 800, 600});
    auto field = std::make_shared<platform::ui::TextField>();
    field->frame.set({0, 0, 200, 24});
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(field.get());

    // With no delegate set, the key goes straight to the first responder. This is the baseline for
    // the checks below.
    EXPECT_TRUE(window->sendEvent(Event::keyDown("a")));
    EXPECT_EQ(field->stringValue(), "a");

    auto delegate = std::make_shared<SwallowingDelegate>();
    window->setEventDelegate(delegate);
    // A swallowed event still counts as handled, so sendEvent answers true although the field
    // never sees the "b".
    EXPECT_TRUE(window->sendEvent(Event::keyDown("b")));
    EXPECT_EQ(field->stringValue(), "a");
    delegate->swallow = false;
    window->sendEvent(Event::keyDown("c"));
    // The "b" is lost for good, not held back: once the delegate lets events through, "a" is
    // followed directly by "c".
    EXPECT_EQ(field->stringValue(), "ac");
    // Two offers, for "b" and "c"; the "a" was sent before there was a delegate.
    EXPECT_EQ(delegate->offered, 2);

    // The window does not keep its delegate alive.
    delegate.reset();
    window->sendEvent(Event::keyDown("d"));
    EXPECT_EQ(field->stringValue(), "acd");
    window->orderOut();
}

TEST_F(WindowClassesTest, TheContentViewRepaintsItsWindowWhenTheAppearanceChanges) {
    auto window = std::make_shared<PelwickWindow>(Rect{0, 0, 400, 300});
    window->orderFront();
    // Lets the first display finish, so that the count taken below does not include requests from
    // bringing the window up.
    driver.runUntilIdle();
    auto* content = window->contentView();
    EXPECT_EQ(content->layer().backgroundColor(),
              std::optional(platform::ui::Color::system(platform::ui::SystemColor::WindowBackground)));
    const auto before = content->displayRequests();
    driver.app().appearance.set(platform::ui::Appearance::Dark);
    driver.runUntilIdle();
    // The color is a system color, equal to itself in light and dark, so comparing colors would
    // prove nothing. The growing number of display requests shows the repaint, and how many there
    // are does not matter.
    EXPECT_GT(content->displayRequests(), before);
    window->orderOut();
}

TEST_F(WindowClassesTest, TheShieldWindowIsPlain) {
    HXShieldWindow shield(Rect{0, 0, 1920, 1080});
    // An explicit false is expected; an optional left unset would fail this comparison.
    EXPECT_EQ(shield.accessibilityElement(), std::optional<bool>(false));
    EXPECT_TRUE(shield.canBecomeVisibleWithoutLogin());
    EXPECT_FALSE(shield.acceptsFirstResponder());
    shield.setScreenUUID("UUID");
    EXPECT_EQ(shield.screenUUID(), "UUID");
}

TEST_F(WindowClassesTest, DisplayUUIDsInTheirCanonicalForm) {
    auto& server = driver.app().windowServer();
    // The identifier is noted in lower case and expected back in upper case, so the function has
    // to convert it.
    server.noteDisplay(7, "37d8832a-2d66-02ca-b9f7-8f30a301b230");
    platform::ui::Screen numbered("A", Rect{0, 0, 100, 100}, 7u);
    platform::ui::Screen unnumbered("B", Rect{0, 0, 100, 100}, std::nullopt);
    platform::ui::Screen zero("C", Rect{0, 0, 100, 100}, 0u);
    // Display 9 was never noted with the server, so a nonzero number alone is not enough to get an
    // identifier.
    platform::ui::Screen unknown("D", Rect{0, 0, 100, 100}, 9u);
    EXPECT_EQ(HXDisplayUUIDStringForScreen(numbered), std::optional<std::string>("37D8832A-2D66-02CA-B9F7-8F30A301B230"));
    EXPECT_EQ(HXDisplayUUIDStringForScreen(unnumbered), std::nullopt);
    EXPECT_EQ(HXDisplayUUIDStringForScreen(zero), std::nullopt);
    EXPECT_EQ(HXDisplayUUIDStringForScreen(unknown), std::nullopt);
}

TEST_F(WindowClassesTest, AHostingViewIsAsTallAsItsContentAtItsWidth) {
    auto text = platform::ui::TextField::wrappingLabel(
        "A notice long enough to wrap onto several lines when the view that hosts it becomes narrow, "
        "and onto fewer lines when it is wide.");
    auto view = IntrinsicHostingView<platform::ui::TextField>::make(text);
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], text);

    // Before its first layout it reports the content's size at 800 points.
    EXPECT_EQ(view->intrinsicContentSize(), text->sizeThatFits({800, std::numeric_limits<double>::max()}));

    // The height of 10 is far too small for the text, which shows that the intrinsic height
    // follows the width and not the frame's own height.
    view->frame.set({0, 0, 600, 10});
    view->layoutSubtreeIfNeeded();
    const double at600 = view->intrinsicContentSize().height;
    view->frame.set({0, 0, 300, 10});
    view->layoutSubtreeIfNeeded();
    const double at300 = view->intrinsicContentSize().height;
    // This needs a text that takes more lines at 300 points than at 600; a much shorter notice
    // could give equal heights and fail.
    EXPECT_GT(at300, at600);
    // The hosted view fills the wrapper exactly.
    EXPECT_EQ(text->frame(), (Rect{0, 0, 300, 10}));
}

}  // namespace
