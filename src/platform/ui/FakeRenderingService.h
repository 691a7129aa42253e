#pragma once
// Rendering for headless tests, with fixed metrics: every character is half
// the font size wide (a space too), a line is 1.25 times the font size high
// (rounded up), text wraps at spaces. Images render as transparent bitmaps of
// their size after running their draw handlers against a recording canvas;
// a snapshot is the window's size filled with its resolved background
// colour; encoding gives a small deterministic byte string, not a real file.

#include "platform/ui/RenderingService.h"

#include <string>
#include <vector>

namespace platform::ui {

class FakeRenderingService final : public RenderingService {
public:
    Size measureText(std::string_view text, const Font& font, double maxWidth = 0) override;
    double lineHeight(const Font& font) override;
    Bitmap render(const Image& image, Size size = {}) override;
    std::optional<Image> loadImage(const std::string& path) override;
    // Reads back what encode() wrote: a bitmap of that size, plain white.
    std::optional<Image> decodeImage(const Data& data) override;
    Bitmap snapshot(Window& window) override;
    std::optional<Data> encode(const Bitmap& bitmap, ImageFormat format) override;

    // The canvas operations of the last render(), one line each.
    const std::vector<std::string>& lastDrawing() const { return lastDrawing_; }

private:
    std::vector<std::string> lastDrawing_;
};

}  // namespace platform::ui
