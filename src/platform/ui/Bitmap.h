#pragma once
// Pixels: rows of 32-bit ARGB values (alpha in the high byte, not
// premultiplied), top row first.

#include <cstdint>
#include <vector>

namespace platform::ui {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), fill) {}

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

}  // namespace platform::ui
