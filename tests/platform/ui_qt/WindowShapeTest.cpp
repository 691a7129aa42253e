// The rounded setup window on an X server without a compositor: its clear
// corners would show black, so the window gets a shape mask of its rounded
// outline; elsewhere it keeps no mask.

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/qt/WindowShape.h"
#include "platform/ui/testing/UITestDriver.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace platform::ui::qt {
namespace {

TEST(WindowShape, TheOutlineCutsTheCornersAlongTheirCircle) {
    const QRegion outline = WindowShape::roundedOutline(QSize(200, 100), 26);
    struct Case {
        QPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{100, 50}, true},  {{0, 50}, true},    {{199, 50}, true},   {{100, 0}, true},    {{100, 99}, true},
        {{0, 0}, false},    {{199, 0}, false},  {{0, 99}, false},    {{199, 99}, false},  {{5, 5}, false},
        {{26, 0}, true},    {{0, 26}, true},    {{8, 8}, true},      {{173, 99}, true},   {{194, 94}, false},
        {{200, 50}, false}, {{100, 100}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outline.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(WindowShape::roundedOutline(QSize(40, 30), 0), QRegion(0, 0, 40, 30));
    EXPECT_TRUE(WindowShape::roundedOutline(QSize(0, 30), 10).isEmpty());
    // A radius larger than half the window makes it a pill, not nothing.
    EXPECT_TRUE(WindowShape::roundedOutline(QSize(40, 20), 50).contains(QPoint(20, 10)));
}

struct RoundedWindow : ::testing::Test {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    std::unique_ptr<QtPresenter> presenter = std::make_unique<QtPresenter>(driver.app());
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 400, 300}, Borderless);

    ~RoundedWindow() override { WindowShape::setPlainXServerForTesting(std::nullopt); }

    // The setup window's look: clear, its content a rounded layer clipped to it.
    QRegion maskShown(bool plainServer, bool rounded = true) {
        WindowShape::setPlainXServerForTesting(plainServer);
        window->backgroundColor.set(Color::clear());
        auto content = std::make_shared<View>(Rect{0, 0, 400, 300});
        if (rounded) {
            content->layer().cornerRadius.set(26);
            content->layer().masksToBounds.set(true);
        }
        window->setContentView(content);
        window->makeKeyAndOrderFront();
        presenter->update();
        QWidget* top = presenter->widgetFor(*window);
        return top ? top->mask() : QRegion(0, 0, 1, 1);
    }
};

TEST_F(RoundedWindow, OnAPlainXServerTheWindowIsShapedToItsOutline) {
    const QRegion mask = maskShown(true);
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(399, 299)));
    EXPECT_TRUE(mask.contains(QPoint(200, 150)));
    EXPECT_TRUE(mask.contains(QPoint(200, 0)));
}

TEST_F(RoundedWindow, WithACompositorOrASquareWindowThereIsNoMask) {
    EXPECT_TRUE(maskShown(false).isEmpty());
    EXPECT_TRUE(maskShown(true, false).isEmpty());
}

}  // namespace
}  // namespace platform::ui::qt
