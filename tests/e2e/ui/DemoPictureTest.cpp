// The demonstration pane, drawn for real: offscreen on two screens, and in
// a real window on an X server (Xvfb). The pictures must have the screens'
// sizes and show the pane's title where the in-memory tree places it.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// std::system returns a wait status, not an exit code: a command that exits with 3 gives 768 on
// Linux, which WEXITSTATUS turns back into 3. A shell that did not exit normally gives -1, which
// no exit code can equal.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An unreadable file and invalid JSON both end as an empty object, so callers see the failure as
// an empty title rectangle.
QJsonObject readDescription(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Missing keys read as 0, which makes a rectangle of no width and height; the tests catch that
// with isEmpty().
QRect titleRect(const QJsonObject& description) {
    const QJsonObject t = description.value("title").toObject();
    return QRect(t.value("x").toInt(), t.value("y").toInt(), t.value("width").toInt(), t.value("height").toInt());
}

// Pixels of the area that differ from its most common colour (its
// background), and how many colours it has.
std::pair<int, std::size_t> inkIn(const QImage& image, const QRect& area) {
    // Of 100 pixels with 90 grey, 6 white and 4 black, the result is {10, 3}. Each shade of
    // smoothed text counts as a colour of its own.
    std::map<QRgb, int> counts;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The area
    // must lie within the image, as pixel() needs valid coordinates.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    int background = 0;
    int total = 0;
    for (const auto& [colour, n] : counts) {
        background = std::max(background, n);
        total += n;
    }
    return {total - background, counts.size()};
}

TEST(DemoPicture, OffscreenWithTwoScreens) {
    const std::string dir = std::string(UI_ARTEFACTS_DIR) + "/offscreen";
    // Pictures left by an earlier run would otherwise satisfy the checks below even if this run
    // wrote none.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string config = dir + "/screens.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it. The side screen starts at x 1920, where the main one ends, and a dpr
    // of 1 keeps image sizes equal to screen sizes.
    std::ofstream(config) << R"({"screens": [
        {"name": "Main", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "Side", "x": 1920, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    // timeout ends a demo that hangs after 60 seconds with a non-zero status, so the run fails
    // instead of blocking.
    const std::string command = "QT_QPA_PLATFORM='offscreen:configfile=" + config + "' timeout 60 '" + UIDEMO_PATH +
                                "' --snapshot '" + dir + "' > '" + dir + "/uidemo.log' 2>&1";
    ASSERT_EQ(run(command), 0) << "see " << dir << "/uidemo.log";

    const QImage main(QString::fromStdString(dir + "/uidemo-screen-1.png"));
    const QImage side(QString::fromStdString(dir + "/uidemo-screen-2.png"));
    ASSERT_FALSE(main.isNull());
    ASSERT_FALSE(side.isNull());
    EXPECT_EQ(main.size(), QSize(1920, 1080));
    EXPECT_EQ(side.size(), QSize(1280, 800));

    const QJsonObject description = readDescription(dir + "/uidemo.json");
    const QRect title = titleRect(description);
    ASSERT_FALSE(title.isEmpty());
    // inkIn() reads pixels without a bounds check, so the title must lie inside the picture first.
    ASSERT_TRUE(QRect(QPoint(0, 0), main.size()).contains(title));
    const auto [ink, colours] = inkIn(main, title);
    EXPECT_GT(ink, 200) << "the title's frame holds no text";
    // A plain block on a background would give two colours; smoothed glyph edges add more.
    EXPECT_GT(colours, 2u);
    // Around the pane, the shield's grey; the side screen is all shield.
    const QColor shield = QColor::fromRgb(21, 21, 21);
    EXPECT_EQ(QColor(main.pixel(10, 10)), shield);
    EXPECT_EQ(QColor(side.pixel(640, 400)), shield);
    // No ink means a single colour over the whole screen, and the pixel checked above fixes which
    // one.
    EXPECT_EQ(inkIn(side, side.rect()).first, 0);
}

TEST(DemoPicture, RealWindowUnderXvfb) {
    if (run("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = std::string(UI_ARTEFACTS_DIR) + "/xvfb";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // xvfb-run -a picks a free display number, so that other X servers do not clash with it. The
    // screen given here sets the 1920 x 1080 size expected of the picture.
    const std::string command = "timeout 90 xvfb-run -a -s '-screen 0 1920x1080x24' env QT_QPA_PLATFORM=xcb '" +
                                std::string(UIDEMO_PATH) + "' --snapshot '" + dir + "' --quit-after 500 > '" + dir +
                                "/uidemo.log' 2>&1";
    ASSERT_EQ(run(command), 0) << "see " << dir << "/uidemo.log";
    const QImage display(QString::fromStdString(dir + "/uidemo-display-1.png"));
    ASSERT_FALSE(display.isNull()) << "nothing was grabbed from the X server";
    EXPECT_EQ(display.size(), QSize(1920, 1080));
    const QRect title = titleRect(readDescription(dir + "/uidemo.json"));
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GT(inkIn(display, title).first, 200) << "the real window does not show the title";
}

}  // namespace
