/*
 * Fetches one display's wallpaper and puts it into a layer on the main queue, finding the screen
 * by its UUID at each request.
 */
#include "platform/loginwindow/WallpaperController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace platform::loginwindow {

// fence() calls shared_from_this(), which needs the shared ownership set up here.
std::shared_ptr<WallpaperController> WallpaperController::make(std::string displayUUID, int style) {
    return std::make_shared<WallpaperController>(Token{}, std::move(displayUUID), style);
}

WallpaperController::WallpaperController(Token, std::string displayUUID, int style)
    : displayUUID_(std::move(displayUUID)), style_(style), layer_(std::make_shared<ui::Layer>()) {}

const ui::Screen* WallpaperController::screen() const {
    auto* app = ui::Application::current();
    if (!app) return nullptr;
    for (const auto& screen : app->screens()) {
        // A screen without a display number is passed over, because fence() dereferences the
        // number.
        if (screen->displayUUID() == displayUUID_ && screen->displayNumber()) return screen.get();
    }
    return nullptr;
}

void WallpaperController::fence(std::function<void()> completion) {
    auto self = shared_from_this();
    const auto* display = screen();
    const ui::Size size = display ? display->frame().size : ui::Size{};
    // Holds the controller until the main queue has run the block. Without an image the layer
    // keeps its contents, but the completion still runs.
    auto finish = [self, size, completion = std::move(completion)](std::optional<ui::Image> image) mutable {
        DispatchQueue::main()->async([self, size, completion = std::move(completion), image = std::move(image)] {
            // The size was taken when the request was made; an empty one leaves the image at its
            // own size.
            if (image) self->layer_->contents.set(size.isEmpty() ? *image : image->withSize(size));
            if (completion) completion();
        });
    };
    if (!display) {
        finish(std::nullopt);
        return;
    }
    DesktopPictureService::shared()->wallpaperImage(
        *display->displayNumber(), [finish = std::move(finish)](std::optional<ui::Image> image, std::optional<Error>) mutable {
            finish(std::move(image));
        });
}

}  // namespace platform::loginwindow
