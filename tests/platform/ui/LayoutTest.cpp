/*
 * Checks the frames that come out of constraints, stack views and text measurement against numbers
 * worked out by hand. Most tests add views to a window's content view, activate constraints, and
 * only then ask for layout, since frames are read after that pass. The wrapping and stack tests do
 * without a window and measure or lay out a view directly. Coordinates start at the top left with
 * y growing downwards, and each test makes its driver before any view.
 */
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The origin of (100, 100) does not show up in the views' frames, which are relative to the
// content view.
std::shared_ptr<Window> windowOf(Size size) {
    auto w = std::make_shared<Window>(Rect{{100, 100}, size});
    return w;
}

TEST(Layout, PinnedEdgesCentringAndFixedSizesResolveIntoFrames) {
    UITestDriver driver;
    auto w = windowOf({800, 600});
    auto content = w->sharedContentView();
    auto fill = std::make_shared<View>();
    auto centredBox = std::make_shared<View>();
    auto corner = std::make_shared<View>();
    content->addSubview(fill);
    content->addSubview(centredBox);
    content->addSubview(corner);
    // The insets run top, left, bottom, right. In 800 x 600 that leaves x = 20, y = 10, a width of
    // 800 - 20 - 40 = 740 and a height of 600 - 10 - 30 = 560.
    LayoutConstraint::activate(edgesPinned(fill, content, {10, 20, 30, 40}));
    LayoutConstraint::activate(centred(centredBox, content));
    // Centring fixes only the middle, so the size has to come from here: (800 - 200) / 2 = 300 and
    // (600 - 100) / 2 = 250.
    LayoutConstraint::activate(fixedSize(centredBox, {200, 100}));
    LayoutConstraint::activate({corner->topAnchor().equalTo(content->topAnchor(), 3),
                                corner->leadingAnchor().equalTo(content->leadingAnchor(), 18),
                                corner->widthAnchor().equalTo(40), corner->heightAnchor().equalTo(20)});
    w->layoutIfNeeded();
    EXPECT_EQ(fill->frame(), Rect(20, 10, 740, 560));
    EXPECT_EQ(centredBox->frame(), Rect(300, 250, 200, 100));
    EXPECT_EQ(corner->frame(), Rect(18, 3, 40, 20));
}

TEST(Layout, SiblingChainsAndMinimumEdgesAreHonoured) {
    UITestDriver driver;
    auto w = windowOf({400, 300});
    auto content = w->sharedContentView();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto status = std::make_shared<View>();
    for (auto& v : {a, b, status}) content->addSubview(v);
    LayoutConstraint::activate({
        a->topAnchor().equalTo(content->topAnchor(), 10), a->leadingAnchor().equalTo(content->leadingAnchor()),
        a->trailingAnchor().equalTo(content->trailingAnchor()), a->heightAnchor().equalTo(50),
        b->topAnchor().equalTo(a->bottomAnchor(), 8), b->leadingAnchor().equalTo(a->leadingAnchor(), 5),
        b->widthAnchor().equalTo(a->widthAnchor(), 0.5, 0), b->bottomAnchor().equalTo(content->bottomAnchor(), -10),
        // A view pinned to the trailing edge, 300 wide, may not start left of x = 20.
        status->topAnchor().equalTo(content->topAnchor()), status->trailingAnchor().equalTo(content->trailingAnchor(), -10),
        status->widthAnchor().equalTo(450), status->heightAnchor().equalTo(22),
        status->leadingAnchor().greaterOrEqualTo(content->leadingAnchor(), 20),
    });
    w->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(0, 10, 400, 50));
    // The top is a's bottom edge at 60 plus 8, and the bottom is 300 - 10 = 290, which leaves a
    // height of 222. The width is half of a's 400.
    EXPECT_EQ(b->frame(), Rect(5, 68, 200, 222));
    // The trailing edge sits at 400 - 10 = 390, so a width of 450 would start at -60. The minimum
    // of 20 wins over the width, which shrinks to 370.
    EXPECT_EQ(status->frame(), Rect(20, 0, 370, 22));
}

TEST(Layout, AContentViewOfFixedSizeSizesItsWindowAndCentringUsesTheScreen) {
    UITestDriver driver;  // one 1920 x 1080 screen at the origin
    auto w = windowOf({300, 200});
    auto content = w->sharedContentView();
    LayoutConstraint::activate(fixedSize(content, {900, 700}));
    w->layoutIfNeeded();
    // The window was made 300 x 200; the content's fixed size overrides that. Centring then gives
    // (1920 - 900) / 2 = 510 and (1080 - 700) / 2 = 190, so it has to follow the layout.
    EXPECT_EQ(w->frame().size, (Size{900, 700}));
    w->center();
    EXPECT_EQ(w->frame().origin, (Point{510, 190}));
}

TEST(Layout, LabelsWrapToTheWidthTheyAreGivenAndContainersFitTheirContent) {
    UITestDriver driver;  // fixed metrics: 6.5 points a character at 13 points, lines of 17
    auto container = std::make_shared<View>();
    auto label = TextField::wrappingLabel("aaaa bbbb cccc dddd");  // 19 characters
    container->addSubview(label);
    LayoutConstraint::activate(edgesPinned(label, container, {12, 10, 12, 10}));
    // The height of 0 sets no limit. The text needs 19 x 6.5 = 123.5 of the 380 points left
    // between the insets, so it stays on one line.
    const Size wide = container->sizeThatFits({400, 0});
    EXPECT_EQ(wide, (Size{400, 17 + 24}));
    // 60 points for text: "aaaa" / "bbbb" / "cccc dddd".
    const Size narrow = container->sizeThatFits({80, 0});
    // The three lines agree with counting the space after a word: "aaaa bbbb " takes 65 points and
    // is too wide for 60, while "cccc dddd" at the end takes 58.5.
    EXPECT_EQ(narrow.height, 3 * 17 + 24);
}

TEST(Layout, StacksPlaceTheirViewsAndSkipHiddenOnes) {
    UITestDriver driver;
    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    auto a = TextField::label("abc");
    auto gone = TextField::label("hidden");
    auto b = std::make_shared<View>();
    column->addArrangedSubview(a);
    column->addArrangedSubview(gone);
    column->addArrangedSubview(b);
    gone->hidden.set(true);
    column->frame.set({0, 0, 200, 100});
    column->layoutSubtreeIfNeeded();
    EXPECT_EQ(a->frame(), Rect(0, 0, 200, 17));
    // The hidden label gives up its spacing as well as its height: 17 + 10 = 27, not 37, and 100 -
    // 27 = 73 remains.
    EXPECT_EQ(b->frame(), Rect(0, 27, 200, 73));  // the flexible view takes the rest

    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->edgeInsets.set({0, 20, 0, 20});
    auto back = std::make_shared<Button>("<");
    auto ok = std::make_shared<Button>("OK");
    row->addView(back, StackGravity::Leading);
    row->addView(ok, StackGravity::Trailing);
    row->frame.set({0, 0, 800, 60});
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(back->frame().minX(), 20);
    // Gravity sends the buttons to opposite ends, each held off by its inset of 20: 800 - 20 =
    // 780.
    EXPECT_EQ(ok->frame().maxX(), 780);
    EXPECT_EQ(ok->frame().midY(), 30);
}

TEST(Layout, TheDisplayCycleLaysOutAfterAChange) {
    UITestDriver driver;
    auto w = windowOf({400, 300});
    auto content = w->sharedContentView();
    auto label = TextField::label("Hi");
    content->addSubview(label);
    LayoutConstraint::activate(centred(label, content));
    w->orderFront();
    driver.runUntilIdle();
    const Rect before = label->frame();
    label->stringValue.set("Hello there");
    // No layout is asked for by hand. Changing the text alone must schedule a pass that widens the
    // label and centres it again at 400 / 2 = 200.
    driver.runUntilIdle();
    EXPECT_GT(label->frame().width(), before.width());
    EXPECT_EQ(label->frame().midX(), 200);
}

}  // namespace
}  // namespace platform::ui
