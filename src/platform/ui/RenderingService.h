#pragma once
// Text measurement, image drawing and window snapshots. The toolkit measures
// labels and buttons through it when it lays out; the Qt implementation
// (platform/ui/qt) draws with Qt, offscreen too; FakeRenderingService gives
// fixed metrics for headless tests.

#include "platform/foundation/Value.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class Window;

enum class ImageFormat { PNG, TIFF };

class RenderingService {
public:
    virtual ~RenderingService() = default;

    // The size of the text in the font; with maxWidth > 0 it wraps at word
    // boundaries to lines no wider than that.
    virtual Size measureText(std::string_view text, const Font& font, double maxWidth = 0) = 0;
    virtual double lineHeight(const Font& font) = 0;
    // The image's pixels at a size (its own size when empty).
    virtual Bitmap render(const Image& image, Size size = {}) = 0;
    // An image file (PNG, TIFF, ...); nothing when it cannot be read.
    virtual std::optional<Image> loadImage(const std::string& path) = 0;
    // The same for an image's encoded bytes.
    virtual std::optional<Image> decodeImage(const Data& data) = 0;
    // The window with its views as they are drawn now.
    virtual Bitmap snapshot(Window& window) = 0;
    virtual std::optional<Data> encode(const Bitmap& bitmap, ImageFormat format) = 0;
};

}  // namespace platform::ui
