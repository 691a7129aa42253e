#include "bin/arvenel/ScreenSnapshots.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <future>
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

    void start(ScreenSnapshots::Start when = ScreenSnapshots::Start::Now) {
        snapshots = std::make_unique<ScreenSnapshots>(app(), dir, [this] {
            // One "screen": what the windows on it look like, composed now and
            // written later on the writing queue.
            std::string picture;
            for (auto* window : app().orderedWindows()) {
                const auto frame = window->frame.get();
                picture += fmt::format("{} {} {} {} {}\n", window->title.get(), frame.origin.x, frame.origin.y,
                                       frame.size.width, frame.size.height);
            }
            ++captures;
            // Stands for the composed pictures: counted while they are held.
            auto held = std::shared_ptr<void>(nullptr, [this](void*) { --picturesHeld; });
            maxPicturesHeld = std::max(maxPicturesHeld.load(), ++picturesHeld);
            return [this, picture, held](const std::string& directory, const std::string& prefix) {
                // A slow writer: held until the test lets it go (bounded).
                if (writerHeld) writerReleased.wait_for(10s);
                const std::string path = directory + "/" + prefix + "-screen-1.png";
                std::ofstream(path) << picture;
                ++writes;
                return std::vector<std::string>{path};
            };
        }, "state", when);
    }

    // The writer blocks on each picture until releaseWriter().
    void holdWriter() {
        writerHeld = true;
        writerReleased = release.get_future().share();
    }
    void releaseWriter() { release.set_value(); }

    std::string lastPicture() const {
        if (snapshots->lastState().empty()) return {};
        std::ifstream in(snapshots->lastState().front());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    int captures = 0;                 // main thread
    std::atomic<int> writes{0};       // writing queue
    std::atomic<int> picturesHeld{0};
    std::atomic<int> maxPicturesHeld{0};
    bool writerHeld = false;
    std::promise<void> release;
    std::shared_future<void> writerReleased;
};

TEST_F(ScreenSnapshotsTest, AChangeIsPicturedOnceItsFirstFrameIsDrawnWithoutWaitingForTime) {
    start();
    auto window = showWindow("Greeting");
    // The display cycle draws the frame; the next turn of the main queue
    // pictures it. No time passes.
    driver.runUntilIdle();
    EXPECT_EQ(captures, 1);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(snapshots->statesWritten(), 1);
    EXPECT_TRUE(stateExists(1));
    EXPECT_NE(lastPicture().find("Greeting"), std::string::npos);

    // Nothing changes: nothing more is pictured.
    driver.advance(10s);
    EXPECT_EQ(captures, 1);

    // Moving the window is a new state, pictured once the interval since the
    // last picture has passed.
    window->frame.set({200, 100, 400, 300});
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kMinimumInterval);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(snapshots->statesWritten(), 2);
    EXPECT_TRUE(stateExists(2));
    EXPECT_NE(lastPicture().find("Greeting 200 100"), std::string::npos);
}

TEST_F(ScreenSnapshotsTest, WindowsThatKeepChangingArePicturedAtMostOncePerIntervalEndingWithTheirLastState) {
    start();
    auto window = showWindow("Hello");
    const auto frameTime = 16ms;
    const auto animation = 20 * ScreenSnapshots::kMinimumInterval / 2;  // ten intervals
    double x = 100;
    for (platform::Duration elapsed{}; elapsed < animation; elapsed += frameTime) {
        window->frame.set({x += 10, 100, 400, 300});
        driver.runUntilIdle();
        driver.advance(frameTime);
    }
    // The first frame at once, then one per interval at most.
    EXPECT_GE(captures, 2);
    EXPECT_LE(captures, 1 + static_cast<int>(animation / ScreenSnapshots::kMinimumInterval) + 1);
    driver.advance(ScreenSnapshots::kMinimumInterval);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_NE(lastPicture().find(fmt::format("Hello {} 100", x)), std::string::npos) << lastPicture();
    const int settled = captures;
    driver.advance(10s);
    EXPECT_EQ(captures, settled);
}

TEST_F(ScreenSnapshotsTest, AStateThatLooksLikeTheOneBeforeIsNotKept) {
    start();
    auto window = showWindow("Pane");
    driver.runUntilIdle();
    ASSERT_TRUE(snapshots->waitForWrites());
    ASSERT_EQ(snapshots->statesWritten(), 1);

    // Changed and changed back before anything was pictured.
    window->title.set("Other");
    window->title.set("Pane");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kMinimumInterval);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(snapshots->statesWritten(), 1);
    EXPECT_FALSE(stateExists(2));

    // The next real state keeps the numbers consecutive.
    auto second = showWindow("Second");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kMinimumInterval);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(snapshots->statesWritten(), 2);
    EXPECT_TRUE(stateExists(2));
    EXPECT_FALSE(stateExists(3));
}

TEST_F(ScreenSnapshotsTest, TheEndOfARunPicturesWhatIsLeftAndWaitsForTheWrites) {
    start();
    auto window = showWindow("Pane");
    driver.runUntilIdle();
    // A change within the interval is still waiting for its picture.
    window->title.set("Last words");
    driver.runUntilIdle();
    EXPECT_EQ(captures, 1);
    snapshots->writePendingState();
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(snapshots->statesWritten(), 2);
    EXPECT_NE(lastPicture().find("Last words"), std::string::npos);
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
            EXPECT_TRUE(snapshots->waitForWrites());
            statesWhileModal = snapshots->statesWritten();
            alertInPicture = lastPicture().find("Alert") != std::string::npos;
            EXPECT_EQ(clock.now(), began);
            app().stopModal(1000);
        });
    });
    app().runModal(*alert);
    EXPECT_EQ(statesWhileModal, 1);
    EXPECT_TRUE(alertInPicture);
    alert->orderOut();
}

TEST_F(ScreenSnapshotsTest, NothingIsComposedBeforeTheFirstFrameIsShownThenTheStateOnScreenIs) {
    start(ScreenSnapshots::Start::AfterFirstFrame);
    auto window = showWindow("Greeting");
    driver.runUntilIdle();
    window->title.set("Greeting, laid out");
    driver.runUntilIdle();
    driver.advance(10s);
    EXPECT_EQ(captures, 0) << "a picture was composed before the first frame";

    // Pictured at once, not behind what the main queue holds by then.
    bool queuedWorkRan = false;
    platform::DispatchQueue::main()->async([&] { queuedWorkRan = true; });
    snapshots->firstFrameShown();
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(queuedWorkRan);
    driver.runUntilIdle();
    EXPECT_EQ(captures, 1);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_NE(lastPicture().find("Greeting, laid out"), std::string::npos) << lastPicture();

    // From then on, changes are pictured as they come.
    window->title.set("Next");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kMinimumInterval);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(snapshots->statesWritten(), 2);
    snapshots->firstFrameShown();  // a second expose changes nothing
    driver.runUntilIdle();
    EXPECT_EQ(captures, 2);
}

TEST_F(ScreenSnapshotsTest, AModalSessionBeforeTheFirstFrameIsPicturedOnceItIsShown) {
    start(ScreenSnapshots::Start::AfterFirstFrame);
    auto shield = showWindow("Shield");
    auto alert = std::make_shared<platform::ui::Window>(platform::ui::Rect{300, 300, 200, 100});
    alert->title.set("Alert");
    auto answer = app().modalSessionStarted.connect([&](platform::ui::Window* const&) {
        platform::DispatchQueue::main()->async([&] {
            EXPECT_EQ(captures, 0);
            snapshots->firstFrameShown();
            platform::DispatchQueue::main()->async([&] {
                platform::DispatchQueue::main()->async([&] { app().stopModal(1000); });
            });
        });
    });
    app().runModal(*alert);
    EXPECT_EQ(captures, 1);
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_NE(lastPicture().find("Alert"), std::string::npos) << lastPicture();
    alert->orderOut();
}

// Pictures are megabytes each: while the writer is busy, one composed state
// waits and a newer one takes its place. The last state and a modal
// session's state are written all the same.
TEST_F(ScreenSnapshotsTest, ABurstOfStatesKeepsOnePictureWaitingAndWritesTheLast) {
    holdWriter();
    start();
    auto window = showWindow("Pane 0");
    driver.runUntilIdle();  // pictured; the writer now holds it
    for (int n = 1; n <= 5; ++n) {
        window->title.set(fmt::format("Pane {}", n));
        driver.runUntilIdle();
        driver.advance(ScreenSnapshots::kMinimumInterval);
    }
    EXPECT_EQ(captures, 6);
    EXPECT_LE(maxPicturesHeld.load(), 2) << "more than one picture waited for the writer";

    // A modal session's state waits too, and is not replaced by what follows.
    auto alert = std::make_shared<platform::ui::Window>(platform::ui::Rect{300, 300, 200, 100});
    alert->title.set("Alert");
    auto answer = app().modalSessionStarted.connect([&](platform::ui::Window* const&) {
        platform::DispatchQueue::main()->async([&] { app().stopModal(1000); });
    });
    app().runModal(*alert);
    alert->orderOut();
    window->title.set("Last");
    driver.runUntilIdle();
    driver.advance(ScreenSnapshots::kMinimumInterval);
    EXPECT_LE(maxPicturesHeld.load(), 3);

    releaseWriter();
    ASSERT_TRUE(snapshots->waitForWrites());
    EXPECT_EQ(picturesHeld.load(), 0) << "a written picture was kept";
    // The first state, the modal one (which took the waiting place of the
    // burst's last) and the last one.
    std::vector<std::string> kept;
    for (int n = 1; n <= snapshots->statesWritten(); ++n) {
        std::ifstream in(fs::path(dir) / fmt::format("state-{:03}-screen-1.png", n));
        kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_NE(kept[0].find("Pane 0"), std::string::npos) << kept[0];
    EXPECT_NE(kept[1].find("Alert"), std::string::npos) << kept[1];
    EXPECT_NE(kept[2].find("Last"), std::string::npos) << kept[2];
}

TEST_F(ScreenSnapshotsTest, ThePresenterHearsEverythingAndGetsItsPlaceBack) {
    start();
    EXPECT_EQ(app().treeObserver(), snapshots.get());
    auto window = showWindow("Pane");
    driver.runUntilIdle();
    EXPECT_GT(presenter.notices, 0);
    EXPECT_GT(presenter.flushes, 0);
    window->title.set("Changed");
    driver.runUntilIdle();
    const int before = captures;

    snapshots.reset();
    EXPECT_EQ(app().treeObserver(), &presenter);
    // A pending picture of the gone recorder is not taken.
    driver.advance(ScreenSnapshots::kMinimumInterval);
    EXPECT_EQ(captures, before);
}

}  // namespace
