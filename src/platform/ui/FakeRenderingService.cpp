/*
 * Stands in for a real renderer with arithmetic and text, so results do not depend on installed
 * fonts or a display. Text is measured by counting characters, and images are drawn by running
 * their handler against a canvas that writes one string per call into lastDrawing_. The bitmaps it
 * makes itself are a single flat colour. encode() and decodeImage() share a short text header that
 * holds the format and size but no pixels, so the two must change together.
 */
#include "platform/ui/FakeRenderingService.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {
namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a two-byte "é" is one
// character, while a combining mark counts separately.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Writes into a vector owned by the caller, which must outlive the canvas. Composite operations
// appear as their enum number, so SourceOver is op0 and Copy is op2. The colour of drawText is not
// recorded.
class RecordingCanvas final : public Canvas {
public:
    explicit RecordingCanvas(std::vector<std::string>& out) : out_(out) {}
    void save() override { out_.push_back("save"); }
    void restore() override { out_.push_back("restore"); }
    void translate(double dx, double dy) override { out_.push_back(fmt::format("translate {} {}", dx, dy)); }
    void scale(double sx, double sy) override { out_.push_back(fmt::format("scale {} {}", sx, sy)); }
    void clipToOval(const Rect& r) override { out_.push_back("clipOval " + toString(r)); }
    void clipToRoundedRect(const Rect& r, double rx, double ry) override {
        out_.push_back(fmt::format("clipRoundedRect {} {} {}", toString(r), rx, ry));
    }
    void fill(const Rect& r, const Color& c, CompositeOperation op) override {
        out_.push_back(fmt::format("fill {} {} op{}", toString(r), toString(c), static_cast<int>(op)));
    }
    void strokeOval(const Rect& r, const Color& c, double w) override {
        out_.push_back(fmt::format("strokeOval {} {} {}", toString(r), toString(c), w));
    }
    void strokeRoundedRect(const Rect& r, double rx, double ry, const Color& c, double w) override {
        out_.push_back(fmt::format("strokeRoundedRect {} {} {} {} {}", toString(r), rx, ry, toString(c), w));
    }
    void drawImage(const Image& image, const Rect& r, CompositeOperation op, double opacity) override {
        out_.push_back(fmt::format("drawImage {} {} op{} {}", image.name(), toString(r), static_cast<int>(op), opacity));
    }
    void drawText(const std::string& text, const Point& at, const Font& font, const Color&) override {
        out_.push_back(fmt::format("drawText {} {} {}", text, toString(at), font.size));
    }

private:
    std::vector<std::string>& out_;
};

// Packs alpha, red, green and blue from the high byte down. Clamping keeps each channel within its
// 8 bits: opaque grey 0.925 becomes 236, giving 0xFFECECEC.
std::uint32_t argb(const Color& c) {
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return channel(c.alpha) << 24 | channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
}

}  // namespace

double FakeRenderingService::lineHeight(const Font& font) { return std::ceil(font.size * 1.25); }

// A maxWidth of 0 or less turns wrapping off. With size 13 and maxWidth 50, "hello world" splits
// into "hello " (6 x 6.5 = 39) and "world" (32.5), since 71.5 does not fit; the result is 39 wide
// and 2 x 17 = 34 high.
Size FakeRenderingService::measureText(std::string_view text, const Font& font, double maxWidth) {
    const double advance = font.size / 2;
    const double line = lineHeight(font);
    double widest = 0;
    int lines = 0;
    std::size_t start = 0;
    // The <= lets empty text count as one line, and text ending in a newline count the empty line
    // after it.
    while (start <= text.size()) {
        const auto nl = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        // Greedy wrapping at spaces.
        double width = 0;
        ++lines;
        std::size_t pos = 0;
        while (pos < paragraph.size()) {
            const auto sp = paragraph.find(' ', pos);
            // The word keeps its trailing space, so that space counts towards the width and pos
            // always moves forward.
            const std::string_view word = paragraph.substr(pos, sp == std::string_view::npos ? sp : sp - pos + 1);
            const double w = static_cast<double>(characterCount(word)) * advance;
            // Requiring width > 0 keeps a word wider than maxWidth from leaving an empty line
            // before it; it overflows its own line instead. The small tolerance stops rounding
            // error from wrapping text that fits exactly.
            if (maxWidth > 0 && width > 0 && width + w > maxWidth + 1e-9) {
                widest = std::max(widest, width);
                ++lines;
                width = 0;
            }
            width += w;
            pos += word.size();
        }
        widest = std::max(widest, width);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // Caps the width that an overlong, unbroken word would otherwise report.
    if (maxWidth > 0) widest = std::min(widest, maxWidth);
    return {std::ceil(widest), line * lines};
}

Bitmap FakeRenderingService::render(const Image& image, Size size) {
    if (size.isEmpty()) size = image.size();
    // Cleared even when the image has no draw handler, so operations from an earlier render never
    // linger.
    lastDrawing_.clear();
    if (const auto* draw = image.drawHandler()) {
        RecordingCanvas canvas(lastDrawing_);
        (*draw)(canvas, Rect{{0, 0}, size});
    }
    // Stored pixels come back only at their own size. There is no scaling: another size, a symbol
    // or a drawn image gives a transparent bitmap.
    if (const auto* bitmap = image.bitmap(); bitmap && bitmap->width == static_cast<int>(size.width) &&
                                             bitmap->height == static_cast<int>(size.height))
        return *bitmap;
    return Bitmap(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

std::optional<Image> FakeRenderingService::loadImage(const std::string&) { return std::nullopt; }

std::optional<Image> FakeRenderingService::decodeImage(const Data& data) {
    // Copied into a string because sscanf needs a terminating null, which the data need not have.
    const std::string text(data.begin(), data.end());
    int width = 0, height = 0;
    // Room for the four letters that %4[A-Z] may store, plus the terminator.
    char format[5] = {};
    if (std::sscanf(text.c_str(), "FAKE-%4[A-Z] %dx%d", format, &width, &height) != 3 || width <= 0 || height <= 0 ||
        width > 4096 || height > 4096)
        return std::nullopt;
    return Image::fromBitmap(Bitmap(width, height, 0xFFFFFFFFu));
}

Bitmap FakeRenderingService::snapshot(Window& window) {
    const Rect f = window.frame();
    // A semantic background has to be resolved first, as its own red, green and blue are 0 and
    // would pack as black.
    const Color bg = window.backgroundColor().resolved(window.effectiveAppearance());
    return Bitmap(static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())), argb(bg));
}

std::optional<Data> FakeRenderingService::encode(const Bitmap& bitmap, ImageFormat format) {
    const std::string header =
        fmt::format("FAKE-{} {}x{}", format == ImageFormat::PNG ? "PNG" : "TIFF", bitmap.width, bitmap.height);
    return Data(header.begin(), header.end());
}

}  // namespace platform::ui
