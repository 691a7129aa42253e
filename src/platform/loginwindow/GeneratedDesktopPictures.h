#pragma once
// The default desktop pictures: a soft diagonal gradient per display, its
// colours taken from the display number, so neighbouring displays differ.
// Every numbered display (number not 0) has one; the lock-screen picture and
// the wallpaper of a display are the same image, made once and kept.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/loginwindow/DesktopPictureService.h"

#include <map>
#include <mutex>

namespace platform::loginwindow {

class GeneratedDesktopPictures : public DesktopPictureService {
public:
    // The error domain of a wallpaper request for a display without a picture.
    static constexpr const char* kErrorDomain = "corvane.loginwindow.wallpaper";
    static constexpr std::int64_t kNoPictureErrorCode = 2;
    // The pixels of a picture; the display scales it to its frame.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 180;

    GeneratedDesktopPictures();

    std::optional<ui::Image> lockScreenPicture(std::uint32_t displayNumber) override;
    void wallpaperImage(std::uint32_t displayNumber, WallpaperReply reply) override;

    // The picture drawn for a display number (not 0).
    static ui::Image drawPicture(std::uint32_t displayNumber);

private:
    QueuePtr queue_;
    std::mutex mutex_;
    std::map<std::uint32_t, ui::Image> pictures_;
};

}  // namespace platform::loginwindow
