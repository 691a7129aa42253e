// The content view paints its own rounded background only where the window
// has no frame to draw one, and the plain shield window behind the
// security-repair alert lets assistive technology through.

#include "app/window/HXShieldWindow.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowContentView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::SystemColor;

class WindowBackgroundTest : public ::testing::Test {
protected:
    platform::ui::UITestDriver driver;
};

TEST_F(WindowBackgroundTest, TheContentViewRoundsItsBackgroundOnlyInABorderlessWindow) {
    const auto windowBackground = std::optional(Color::system(SystemColor::WindowBackground));
    struct Case {
        const char* what;
        unsigned styleMask;
        std::optional<Color> background;
        double radius;
    };
    const Case cases[] = {
        {"borderless", platform::ui::Borderless, windowBackground, PelwickWindowContentView::kBackgroundRadius},
        {"titled", platform::ui::Titled, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ui::Window window(Rect{0, 0, 400, 300}, c.styleMask);
        auto content = std::make_shared<PelwickWindowContentView>(Rect{0, 0, 400, 300});
        window.setContentView(content);
        EXPECT_EQ(content->layer().backgroundColor(), c.background);
        EXPECT_EQ(content->layer().cornerRadius(), c.radius);
    }

    // The setup window rounds its content more than the background needs:
    // its 26-point outline stays, filled with the window background.
    PelwickWindow setupWindow(Rect{0, 0, 900, 700});
    EXPECT_EQ(setupWindow.contentView()->layer().backgroundColor(), windowBackground);
    EXPECT_EQ(setupWindow.contentView()->layer().cornerRadius(), PelwickWindow::kCornerRadius);
}

TEST_F(WindowBackgroundTest, TheShieldWindowPassesAccessibilityHitTestsThrough) {
    HXShieldWindow shield(Rect{0, 0, 1920, 1080});
    ASSERT_NE(shield.contentView(), nullptr);
    EXPECT_FALSE(shield.contentView()->isAccessibilityElement());
    for (const platform::ui::Point point : {platform::ui::Point{0, 0}, platform::ui::Point{960, 540},
                                            platform::ui::Point{1919, 1079}, platform::ui::Point{-10, 5000}}) {
        EXPECT_EQ(shield.accessibilityHitTest(point), nullptr);
    }
    // A content view given later is ignored too.
    auto content = std::make_shared<platform::ui::View>(Rect{0, 0, 1920, 1080});
    shield.setContentView(content);
    EXPECT_FALSE(content->isAccessibilityElement());
    EXPECT_EQ(shield.accessibilityHitTest({960, 540}), nullptr);
}

}  // namespace
