#pragma once
// The rendering service through Qt: text measured with the interface font,
// images (bitmaps, symbols drawn from glyphs, pictures drawn on demand)
// drawn with a painter, window snapshots from the presenter's widgets, PNG
// and TIFF encoding. Works offscreen. A QGuiApplication must exist.

#include "platform/ui/RenderingService.h"

#include <QImage>

#include <functional>

namespace platform::ui::qt {

class QtRenderingService final : public RenderingService {
public:
    // Draws a window as it is shown; the presenter provides it.
    using WindowPainter = std::function<QImage(Window&)>;

    Size measureText(std::string_view text, const Font& font, double maxWidth = 0) override;
    double lineHeight(const Font& font) override;
    Bitmap render(const Image& image, Size size = {}) override;
    std::optional<Image> loadImage(const std::string& path) override;
    std::optional<Image> decodeImage(const Data& data) override;
    Bitmap snapshot(Window& window) override;
    std::optional<Data> encode(const Bitmap& bitmap, ImageFormat format) override;

    void setWindowPainter(WindowPainter painter) { windowPainter_ = std::move(painter); }
    // An image as Qt draws it, at a size (its own when empty).
    static QImage toQImage(const Image& image, Size size = {});

private:
    WindowPainter windowPainter_;
};

}  // namespace platform::ui::qt
