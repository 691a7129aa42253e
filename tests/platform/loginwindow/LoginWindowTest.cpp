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

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::loginwindow {
namespace {

using namespace std::chrono_literals;

// Runs the main queue until `done` holds, waiting a bounded real time for
// the service's own queue.
bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        RunLoop::main().runUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

class LoginWindowTest : public ::testing::Test {
protected:
    LoginWindowTest() { DesktopPictureService::install(nullptr); }
    ~LoginWindowTest() override { DesktopPictureService::install(nullptr); }
    ui::UITestDriver driver;
};

TEST_F(LoginWindowTest, EveryNumberedDisplayHasAPictureKeptOnce) {
    GeneratedDesktopPictures pictures;
    EXPECT_FALSE(pictures.lockScreenPicture(0));
    const auto first = pictures.lockScreenPicture(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (ui::Size{GeneratedDesktopPictures::kWidth, GeneratedDesktopPictures::kHeight}));
    EXPECT_EQ(pictures.lockScreenPicture(1), first);
    EXPECT_NE(pictures.lockScreenPicture(2)->bitmap()->at(0, 0), first->bitmap()->at(0, 0));
}

TEST_F(LoginWindowTest, WallpaperRequestsAnswerOnceFromTheServicesQueue) {
    GeneratedDesktopPictures pictures;
    std::mutex mutex;
    std::vector<std::pair<bool, std::optional<Error>>> replies;
    for (std::uint32_t number : {1u, 0u}) {
        pictures.wallpaperImage(number, [&](std::optional<ui::Image> image, std::optional<Error> error) {
            EXPECT_FALSE(RunLoop::isMainThread());
            std::lock_guard lock(mutex);
            replies.emplace_back(image.has_value(), error);
        });
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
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
