// The login-window pieces: the default desktop pictures, the wallpaper
// controller's layer and fence, and the status bar's items.

#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/loginwindow/GeneratedDesktopPictures.h"
#include "platform/loginwindow/LoginWindowViewController.h"
#include "platform/loginwindow/StatusBarController.h"
#include "platform/loginwindow/WallpaperController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StackView.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::loginwindow {
namespace {

using namespace std::chrono_literals;

// Runs the main queue until `done` holds, waiting a bounded real time for
// the service's own queue.
bool waitFor(const std::function<bool()>& done) {
    // The steady clock keeps a change of the wall clock from stretching or cutting the five
    // seconds. The limit matters to a failing test; a passing one returns on the first pass where
    // `done` holds.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        // The main queue is drained before `done` is asked, so an answer already posted back to it
        // has run by the time the predicate looks.
        RunLoop::main().runUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // A last look, because the condition may have come true during the final sleep. The main queue
    // is not drained again here.
    return done();
}

// `install` is static, so what it sets outlasts one fixture; passing null at both ends starts the
// tests from the same setting. `driver` is built before the constructor body runs and destroyed
// after the destructor body, so both calls happen while it exists.
class LoginWindowTest : public ::testing::Test {
protected:
    LoginWindowTest() { DesktopPictureService::install(nullptr); }
    ~LoginWindowTest() override { DesktopPictureService::install(nullptr); }
    ui::UITestDriver driver;
};

TEST_F(LoginWindowTest, EveryNumberedDisplayHasAPictureKeptOnce) {
    GeneratedDesktopPictures pictures;
    // Display numbers start at 1; zero gets no picture instead of wrapping to some palette.
    EXPECT_FALSE(pictures.lockScreenPicture(0));
    const auto first = pictures.lockScreenPicture(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (ui::Size{GeneratedDesktopPictures::kWidth, GeneratedDesktopPictures::kHeight}));
    EXPECT_EQ(pictures.lockScreenPicture(1), first);
    // At the top-left pixel the gradient has not moved from its first colour, so the palettes show
    // directly. By the reference below, display 1 gives bytes 23, 51, 107 and display 2 gives 13,
    // 84, 92.
    EXPECT_NE(pictures.lockScreenPicture(2)->bitmap()->at(0, 0), first->bitmap()->at(0, 0));
}

// The gradient as first defined, one pixel at a time with the library's
// rounding: what the shields and the greeting have always shown.
ui::Bitmap referencePicture(std::uint32_t displayNumber) {
    struct Rgb {
        double r, g, b;
    };
    const std::pair<Rgb, Rgb> palettes[] = {
        {{0.09, 0.20, 0.42}, {0.48, 0.30, 0.62}},
        {{0.05, 0.33, 0.36}, {0.36, 0.62, 0.50}},
        {{0.42, 0.16, 0.20}, {0.86, 0.52, 0.32}},
        {{0.16, 0.16, 0.30}, {0.30, 0.50, 0.78}},
    };
    // Numbers from 1 are shifted to index from 0 and wrap after four: display 4 takes index 3, and
    // 5 and 9 both take index 0.
    const auto& [from, to] = palettes[(displayNumber - 1) % 4];
    // Clamping first keeps a rounding overshoot from spilling into the neighbouring channel.
    // `lround` goes to the nearest byte, halves upward here: 0.5 gives 127.5 and so 128, where a
    // plain cast would give 127.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    const int width = GeneratedDesktopPictures::kWidth, height = GeneratedDesktopPictures::kHeight;
    ui::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mean of the two fractions, 0 at the top left and just short of 1 at the bottom
            // right. Halfway along the top row it is 0.25, so red in the first palette is 0.09 +
            // 0.39 * 0.25 = 0.1875, byte 48.
            const double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2.0;
            const Rgb c{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
            // Rows are stored one after another, and the index is widened before multiplying so it
            // is not computed in `int`. The top byte is full alpha, followed by red, green and
            // blue.
            bitmap.pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
                0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
        }
    }
    return bitmap;
}

TEST_F(LoginWindowTest, ThePictureIsTheGradientPixelForPixel) {
    // Every palette, and a number that wraps round to the first again.
    for (std::uint32_t display : {1u, 2u, 3u, 4u, 5u, 9u}) {
        SCOPED_TRACE(display);
        const auto picture = GeneratedDesktopPictures::drawPicture(display);
        ASSERT_TRUE(picture.bitmap());
        EXPECT_EQ(*picture.bitmap(), referencePicture(display));
        EXPECT_EQ(picture.name(), "desktop-picture-" + std::to_string(display));
    }
}

TEST_F(LoginWindowTest, WallpaperRequestsAnswerOnceFromTheServicesQueue) {
    GeneratedDesktopPictures pictures;
    // The replies are written on the service's queue and read by the predicate on the main thread,
    // so both sides take this lock.
    std::mutex mutex;
    std::vector<std::pair<bool, std::optional<Error>>> replies;
    // The good number goes first and the bad one second; the checks by index below rely on the
    // answers keeping that order.
    for (std::uint32_t number : {1u, 0u}) {
        pictures.wallpaperImage(number, [&](std::optional<ui::Image> image, std::optional<Error> error) {
            EXPECT_FALSE(RunLoop::isMainThread());
            std::lock_guard lock(mutex);
            replies.emplace_back(image.has_value(), error);
        });
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        // Equality, not "at least two": an extra reply seen by this look would keep it false and
        // fail the wait.
        return replies.size() == 2;
    }));
    EXPECT_TRUE(replies[0].first);
    EXPECT_FALSE(replies[1].first);
    ASSERT_TRUE(replies[1].second);
    EXPECT_EQ(replies[1].second->domain, GeneratedDesktopPictures::kErrorDomain);
}

TEST_F(LoginWindowTest, TheFenceAnswersOnTheMainQueueWithTheWallpaperInTheLayer) {
    const auto& screen = *driver.app().screens().front();
    auto controller = WallpaperController::make(*screen.displayUUID(), 1);
    EXPECT_EQ(controller->style(), 1);
    EXPECT_TRUE(controller->layer()->contents().isNull());
    // A plain int is enough, since the fence block and the `waitFor` predicate both run on the
    // main thread.
    int fences = 0;
    controller->fence([&] {
        EXPECT_TRUE(RunLoop::isMainThread());
        ++fences;
    });
    // Dropping our reference: the pending fence keeps the controller.
    auto layer = controller->layer();
    controller.reset();
    ASSERT_TRUE(waitFor([&] { return fences == 1; }));
    EXPECT_EQ(layer->contents().size(), screen.frame().size);
}

TEST_F(LoginWindowTest, AnUnknownDisplayStillAnswersTheFence) {
    auto controller = WallpaperController::make("00000000-0000-4000-8000-0000000000FF", 1);
    bool fenced = false;
    controller->fence([&] { fenced = true; });
    // Even with no picture to load, the fence does not run its block inside the call; the answer
    // comes later through the main queue, and the layer stays empty.
    EXPECT_FALSE(fenced);
    ASSERT_TRUE(waitFor([&] { return fenced; }));
    EXPECT_TRUE(controller->layer()->contents().isNull());
}

TEST_F(LoginWindowTest, TheStatusBarListsItsItemsInTheTrailingArea) {
    auto bar = std::make_shared<StatusBarController>();
    auto* stack = dynamic_cast<ui::StackView*>(&bar->view());
    ASSERT_NE(stack, nullptr);
    const auto trailing = stack->views(ui::StackGravity::Trailing);
    const auto items = bar->items();
    ASSERT_EQ(trailing.size(), items.size());
    // The sizes were asserted equal, so one index serves both lists. Addresses are compared: the
    // stack must show the very views the items own, in the same order.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(trailing[i], &items[i]->view());
    EXPECT_EQ(items.front(), &bar->safeBootItem());
    EXPECT_EQ(items.back(), &bar->inputMethodItem());
    EXPECT_TRUE(bar->enabled());
    EXPECT_FALSE(bar->batteryItem().enabled());
}

TEST_F(LoginWindowTest, ALoginWindowViewControllerStartsEnabled) {
    LoginWindowViewController controller;
    EXPECT_TRUE(controller.enabled());
    controller.setEnabled(false);
    EXPECT_FALSE(controller.enabled());
}

}  // namespace
}  // namespace platform::loginwindow
