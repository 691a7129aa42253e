#include "platform/ui/qt/QtSession.h"
#include "platform/ui/testing/UITestDriver.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <gtest/gtest.h>

namespace platform::ui::qt {
namespace {

// The fonts load on a thread of their own while the main thread measures
// text (Qt's own lock keeps them apart), and a session that goes before the
// loading is done waits for it.
TEST(QtSessionTest, FontsLoadedAheadMeasureAsBeforeAndASessionGoingWaitsForThem) {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    int argc = 1;
    char name[] = "platform_ui_qt_tests";
    char* argv[] = {name, nullptr};
    double height = 0;
    {
        QtSession session(argc, argv, driver.app());
        session.loadFontsAhead();
        session.loadFontsAhead();  // once is enough
        height = QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 10)).height();
    }
    EXPECT_GT(height, 0);
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 10)).height(), height);
}

}  // namespace
}  // namespace platform::ui::qt
