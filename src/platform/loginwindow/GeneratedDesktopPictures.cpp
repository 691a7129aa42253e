#include "platform/loginwindow/GeneratedDesktopPictures.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::loginwindow {

namespace {

struct Rgb {
    double r, g, b;
};

// Two colours per display, turning around the colour wheel.
constexpr std::array<std::pair<Rgb, Rgb>, 4> kPalettes{{
    {{0.09, 0.20, 0.42}, {0.48, 0.30, 0.62}},
    {{0.05, 0.33, 0.36}, {0.36, 0.62, 0.50}},
    {{0.42, 0.16, 0.20}, {0.86, 0.52, 0.32}},
    {{0.16, 0.16, 0.30}, {0.30, 0.50, 0.78}},
}};

std::uint32_t argb(const Rgb& c) {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

}  // namespace

GeneratedDesktopPictures::GeneratedDesktopPictures()
    : queue_(DispatchQueue::makeSerial("corvane.loginwindow.wallpaper", QoS::UserInitiated)) {}

ui::Image GeneratedDesktopPictures::drawPicture(std::uint32_t displayNumber) {
    const auto& [from, to] = kPalettes[(displayNumber - 1) % kPalettes.size()];
    ui::Bitmap bitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double t = (static_cast<double>(x) / kWidth + static_cast<double>(y) / kHeight) / 2.0;
            const Rgb c{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
            bitmap.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = argb(c);
        }
    }
    return ui::Image::fromBitmap(std::move(bitmap), fmt::format("desktop-picture-{}", displayNumber));
}

std::optional<ui::Image> GeneratedDesktopPictures::lockScreenPicture(std::uint32_t displayNumber) {
    if (displayNumber == 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = pictures_.find(displayNumber);
    if (it == pictures_.end()) it = pictures_.emplace(displayNumber, drawPicture(displayNumber)).first;
    return it->second;
}

void GeneratedDesktopPictures::wallpaperImage(std::uint32_t displayNumber, WallpaperReply reply) {
    auto picture = lockScreenPicture(displayNumber);
    queue_->async([picture = std::move(picture), reply = std::move(reply), displayNumber] {
        if (picture) {
            reply(picture, std::nullopt);
            return;
        }
        reply(std::nullopt, Error(kErrorDomain, kNoPictureErrorCode,
                                  Value::dictionary({{kErrorLocalizedDescriptionKey,
                                                      fmt::format("Display {} has no wallpaper", displayNumber)}})));
    });
}

}  // namespace platform::loginwindow
