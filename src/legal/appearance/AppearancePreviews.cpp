#include "legal/appearance/AppearancePreviews.h"

#include "app/panes/DrummetImageButton.h"
#include "flow/eligibility/HXImageNamedOrBundlePNG.h"
#include "platform/ui/Canvas.h"

namespace AppearancePreviews {
namespace {

using platform::ui::Canvas;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;

struct Palette {
    Color desktop;
    Color menuBar;
    Color window;
    Color titleBar;
    Color text;
};

Palette paletteOf(bool dark) {
    if (dark) {
        return {Color::srgb(0.13, 0.20, 0.36), Color::grey(0.12, 0.85), Color::grey(0.17), Color::grey(0.24),
                Color::grey(0.55)};
    }
    return {Color::srgb(0.53, 0.71, 0.93), Color::grey(0.97, 0.85), Color::grey(0.99), Color::grey(0.90),
            Color::grey(0.72)};
}

// A desktop in one theme: a menu bar, a window with a title bar and lines of text.
void drawDesktop(Canvas& canvas, const Rect& rect, bool dark) {
    // The drawing order is back to front: desktop, menu bar, window, title bar, text lines.
    const Palette palette = paletteOf(dark);
    canvas.fill(rect, palette.desktop);
    // Measures are in units of 1/150 of the height. At kPreviewSize a unit is one point, so the
    // window is 146 by 96 points with its corner at (24, 28); at a height of 300 everything
    // doubles.
    const double unit = rect.size.height / 150.0;
    canvas.fill({rect.origin.x, rect.origin.y, rect.size.width, 9 * unit}, palette.menuBar);
    const Rect window{rect.origin.x + 24 * unit, rect.origin.y + 28 * unit, 146 * unit, 96 * unit};
    canvas.save();
    // The clip rounds the title bar along with the window body, since both are filled as plain
    // rectangles; restore lifts it again.
    canvas.clipToRoundedRect(window, 5 * unit, 5 * unit);
    canvas.fill(window, palette.window);
    canvas.fill({window.origin.x, window.origin.y, window.size.width, 16 * unit}, palette.titleBar);
    // The four lines start 30, 44, 58 and 72 units below the window's top, with widths of 110, 84,
    // 110 and 84 units.
    for (int line = 0; line < 4; ++line) {
        const double width = (line % 2 == 0 ? 110 : 84) * unit;
        canvas.fill({window.origin.x + 14 * unit, window.origin.y + (30 + 14 * line) * unit, width, 6 * unit},
                    palette.text);
    }
    canvas.restore();
}

// What stands in for the application's preview of a theme: light, dark, or
// (automatic) light on the left and dark on the right.
Image standInPreview(int type) {
    // The lambda captures only the number, by value, so it can be run after this function has
    // returned.
    return Image::drawn(kPreviewSize, [type](Canvas& canvas, const Rect& rect) {
        if (type == 0 || type == 1) return drawDesktop(canvas, rect, type == 1);
        const Rect left{rect.origin.x, rect.origin.y, rect.size.width / 2, rect.size.height};
        const Rect right{rect.origin.x + rect.size.width / 2, rect.origin.y, rect.size.width / 2, rect.size.height};
        // Both themes are drawn over the whole rectangle and only the clip differs, so the halves
        // join into one desktop. At 194 points wide the split is at 97, inside the window, which
        // spans 24 to 170. Each half needs its own save and restore; otherwise the right clip
        // would be cut by the left one and nothing would show.
        canvas.save();
        canvas.clipToRoundedRect(left, 0, 0);
        drawDesktop(canvas, rect, false);
        canvas.restore();
        canvas.save();
        canvas.clipToRoundedRect(right, 0, 0);
        drawDesktop(canvas, rect, true);
        canvas.restore();
    }, previewImageName(type));
}

}  // namespace

const char* previewImageName(int type) {
    switch (type) {
    case 0:
        return "appearance_composited_light";
    case 1:
        return "appearance_composited_dark";
    default:
        return "appearance_composited_auto";
    }
}

Image compositedImageOfType(int type) {
    const std::string name = previewImageName(type);
    const Image preview = HXImageNamedOrBundlePNG(name).value_or(standInPreview(type));
    return Image::drawn(kPreviewSize, [preview](Canvas& canvas, const Rect& rect) {
        canvas.save();
        canvas.clipToRoundedRect(rect, DrummetImageButton::imageRadius, DrummetImageButton::imageRadius);
        canvas.drawImage(preview, rect);
        canvas.restore();
    }, name);
}

Image buttonImageFromImage(const Image& image, bool highlight) {
    return DrummetImageButton::prepareImageWithHighlight(highlight, image, kPreviewSize, false);
}

Image desktopImageOfType(int type, bool highlight) { return buttonImageFromImage(compositedImageOfType(type), highlight); }

}  // namespace AppearancePreviews
