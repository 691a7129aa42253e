#include "bin/arvenel/ScreenSnapshots.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Notices the presenter would get.
class RecordingPresenter : public platform::ui::TreeObserver {
public:
    int notices = 0;
    int flushes = 0;
    void windowListChanged() override { ++notices; }
    void windowChanged(platform::ui::Window&) override { ++notices; }
    void windowDestroyed(platform::ui::Window*) override { ++notices; }
    void viewChanged(platform::ui::View&) override { ++notices; }
    void subviewsChanged(platform::ui::View&) override { ++notices; }
    void viewDestroyed(platform::ui::View*) override { ++notices; }
    void menuChanged(platform::ui::Menu*) override { ++notices; }
    void screensChanged() override { ++notices; }
    void flush() override { ++flushes; }
};

class ScreenSnapshotsTest : public ::testing::Test {
protected:
    ScreenSnapshotsTest() {
        fs::remove_all(dir);
        app().setTreeObserver(&presenter);
    }
    ~ScreenSnapshotsTest() override {
        snapshots.reset();
        for (auto& window : app().visibleWindows()) window->orderOut();
        driver.runUntilIdle();
        app().setTreeObserver(nullptr);
        fs::remove_all(dir);
    }

    platform::ui::Application& app() { return driver.app(); }

    void start() {
        snapshots = std::make_unique<ScreenSnapshots>(
            app(), dir, [this](const std::string& directory, const std::string& prefix) {
                // One "screen": what the windows on it look like.
                std::string picture;
                for (auto* window : app().orderedWindows()) {
                    const auto frame = window->frame.get();
                    picture += fmt::format("{} {} {} {} {}\n", window->title.get(), frame.origin.x, frame.origin.y,
                                           frame.size.width, frame.size.height);
                }
                const std::string path = directory + "/" + prefix + "-screen-1.png";
                std::ofstream(path) << picture;
                ++writes;
                return std::vector<std::string>{path};
            });
    }

    std::shared_ptr<platform::ui::Window> showWindow(const std::string& title) {
        auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{100, 100, 400, 300});
        window->title.set(title);
        window->orderFront();
        return window;
    }

    bool stateExists(int number) const {
        return fs::exists(fs::path(dir) / fmt::format("state-{:03}-screen-1.png", number));
    }

    const std::string dir = (fs::temp_directory_path() / fmt::format("arvenel-snapshots-{}", ::getpid())).string();
    platform::ui::UITestDriver driver;
    RecordingPresenter presenter;
    std::unique_ptr<ScreenSnapshots> snapshots;
    int writes = 0;
};

TEST_F(ScreenSnapshotsTest, AChangeIsWrittenOnceTheWindowsHaveSettled) {
    start();
    auto window = showWindow("Greeting");
    driver.runUntilIdle();
    EXPECT_EQ(writes, 0);

    driver.advance(ScreenSnapshots::kSettleTime - 1ms);
    EXPECT_EQ(writes, 0);
    driver.advance(1ms);
    EXPECT_EQ(snapshots->statesWritten(), 1);
    EXPECT_TRUE(stateExists(1));

    // Nothing changes: nothing more is written.
    driver.advance(10s);
    EXPECT_EQ(writes, 1);

    // Moving the window is a new state.
    window->frame.set({200, 100, 400, 300});
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kSettleTime);
    EXPECT_EQ(snapshots->statesWritten(), 2);
    EXPECT_TRUE(stateExists(2));
}

TEST_F(ScreenSnapshotsTest, WindowsThatKeepChangingAreWrittenAfterTheLongestDelay) {
    start();
    auto window = showWindow("Hello");
    const auto step = ScreenSnapshots::kSettleTime / 2;
    platform::Duration elapsed{};
    double x = 100;
    while (elapsed + step < ScreenSnapshots::kLongestDelay) {
        driver.runUntilIdle();
        driver.advance(step);
        elapsed += step;
        window->frame.set({x += 10, 100, 400, 300});
    }
    EXPECT_EQ(writes, 0);
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kLongestDelay - elapsed);
    EXPECT_EQ(snapshots->statesWritten(), 1);
}

TEST_F(ScreenSnapshotsTest, AStateThatLooksLikeTheOneBeforeIsNotKept) {
    start();
    auto window = showWindow("Pane");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kSettleTime);
    ASSERT_EQ(snapshots->statesWritten(), 1);

    // Changed and changed back before anything was written.
    window->title.set("Other");
    driver.runUntilIdle();
    window->title.set("Pane");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kSettleTime);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(snapshots->statesWritten(), 1);
    EXPECT_FALSE(stateExists(2));

    // The next real state keeps the numbers consecutive.
    auto second = showWindow("Second");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kSettleTime);
    EXPECT_EQ(snapshots->statesWritten(), 2);
    EXPECT_TRUE(stateExists(2));
    EXPECT_FALSE(stateExists(3));
}

TEST_F(ScreenSnapshotsTest, AModalSessionIsWrittenAtOnce) {
    start();
    auto shield = showWindow("Shield");
    auto alert = std::make_shared<platform::ui::Window>(platform::ui::Rect{300, 300, 200, 100});
    alert->title.set("Alert");

    int statesWhileModal = -1;
    bool alertInPicture = false;
    auto& clock = *driver.clock();
    const auto began = clock.now();
    auto answer = app().modalSessionStarted.connect([&](platform::ui::Window* const&) {
        // Queued after the snapshot's own turn.
        platform::DispatchQueue::main()->async([&] {
            statesWhileModal = snapshots->statesWritten();
            if (!snapshots->lastState().empty()) {
                std::ifstream in(snapshots->lastState().front());
                const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                alertInPicture = picture.find("Alert") != std::string::npos;
            }
            EXPECT_EQ(clock.now(), began);
            app().stopModal(1000);
        });
    });
    app().runModal(*alert);
    EXPECT_EQ(statesWhileModal, 1);
    EXPECT_TRUE(alertInPicture);
    alert->orderOut();
}

TEST_F(ScreenSnapshotsTest, ThePresenterHearsEverythingAndGetsItsPlaceBack) {
    start();
    EXPECT_EQ(app().treeObserver(), snapshots.get());
    auto window = showWindow("Pane");
    driver.runUntilIdle();
    EXPECT_GT(presenter.notices, 0);
    EXPECT_GT(presenter.flushes, 0);

    snapshots.reset();
    EXPECT_EQ(app().treeObserver(), &presenter);
    // A pending look of the gone recorder does nothing.
    driver.advance(ScreenSnapshots::kLongestDelay);
    EXPECT_EQ(writes, 0);
}

}  // namespace
