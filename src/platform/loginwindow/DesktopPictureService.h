#pragma once
// The login window's pictures of each display, by display number: the
// lock-screen desktop picture (answered at once, or nothing) and the
// wallpaper image (answered once, on the service's own queue, with an image
// or an error). The process has one service; the default draws a picture of
// its own per display (GeneratedDesktopPictures), and tests install another.

#include "platform/foundation/Error.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::loginwindow {

class DesktopPictureService {
public:
    using WallpaperReply = std::function<void(std::optional<ui::Image> image, std::optional<Error> error)>;

    virtual ~DesktopPictureService() = default;

    // The screen-lock desktop picture of the display; nothing when it has none.
    virtual std::optional<ui::Image> lockScreenPicture(std::uint32_t displayNumber) = 0;
    // The display's wallpaper; `reply` runs exactly once, on a queue of the
    // service's own, with an image, or with nothing and an error.
    virtual void wallpaperImage(std::uint32_t displayNumber, WallpaperReply reply) = 0;

    // The process's service (made on first use) and its replacement;
    // installing nullptr brings the default back. Any thread.
    static std::shared_ptr<DesktopPictureService> shared();
    static void install(std::shared_ptr<DesktopPictureService> service);
};

}  // namespace platform::loginwindow
