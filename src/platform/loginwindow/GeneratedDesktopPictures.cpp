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

// The channel's byte: v clamped to [0, 1], times 255, rounded half away
// from zero (std::lround's rounding, without the call: the scaled value is
// never negative, and its fraction is exact).
std::uint32_t channelByte(double v) {
    const double scaled = std::clamp(v, 0.0, 1.0) * 255.0;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return whole + (scaled - static_cast<double>(whole) >= 0.5 ? 1u : 0u);
}

std::uint32_t argb(const Rgb& c) {
    return 0xFF000000u | (channelByte(c.r) << 16) | (channelByte(c.g) << 8) | channelByte(c.b);
}

}  // namespace

GeneratedDesktopPictures::GeneratedDesktopPictures()
    : queue_(DispatchQueue::makeSerial("corvane.loginwindow.wallpaper", QoS::UserInitiated)) {}

ui::Image GeneratedDesktopPictures::drawPicture(std::uint32_t displayNumber) {
    const auto& [from, to] = kPalettes[(displayNumber - 1) % kPalettes.size()];
    // The picture is drawn on the main thread while the shields are made:
    // the column fractions are worked out once, and each pixel is the same
    // arithmetic, in the same order, as the gradient's definition.
    const Rgb span{to.r - from.r, to.g - from.g, to.b - from.b};
    std::array<double, kWidth> columns{};
    for (int x = 0; x < kWidth; ++x) columns[static_cast<std::size_t>(x)] = static_cast<double>(x) / kWidth;
    ui::Bitmap bitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const double row = static_cast<double>(y) / kHeight;
        std::uint32_t* line = bitmap.pixels.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const double t = (columns[static_cast<std::size_t>(x)] + row) / 2.0;
            line[x] = argb({from.r + span.r * t, from.g + span.g * t, from.b + span.b * t});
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
