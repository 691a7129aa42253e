/*
 * Builds the two images of a framed button, plain and highlighted, from nested drawing closures:
 * an inner one clips the picture to its shape, an outer one places it inside the margin and adds
 * the ring. Both images come from the same function and differ only in the highlight flag, so
 * their sizes match and the picture keeps its place when the button is pressed.
 */
#include "app/panes/DrummetImageButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/controls/Button.h"

namespace {

using platform::ui::Canvas;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

// Where the ring is stroked, inside the outer edge.
constexpr double kRingInset = 3.2;

// Without a current application object, the system's control accent is used instead.
Color accentColor() {
    auto* app = platform::ui::Application::current();
    return app ? app->accentColor() : Color::system(platform::ui::SystemColor::ControlAccent);
}

Image innerImage(const Image& source, Size size, bool circle) {
    // The closure captures the picture by value because it may run after this function has
    // returned.
    return Image::drawn(size, [source, circle](Canvas& canvas, const Rect& rect) {
        canvas.save();
        if (circle) {
            canvas.clipToOval(rect);
        } else {
            canvas.clipToRoundedRect(rect, DrummetImageButton::imageRadius, DrummetImageButton::imageRadius);
        }
        canvas.drawImage(source, rect);
        canvas.restore();
    });
}

}  // namespace

Image DrummetImageButton::prepareImageWithHighlight(bool highlight, const Image& image, Size size, bool circle) {
    const Image inner = innerImage(image, size, circle);
    // The margin counts on both sides: a 64 by 64 picture gives a 74 by 74 image.
    const Size outer{size.width + 2 * imageInset, size.height + 2 * imageInset};
    const Color ring = accentColor();
    return Image::drawn(outer, [inner, highlight, circle, ring](Canvas& canvas, const Rect& rect) {
        const Rect area = rect.insetBy(imageInset, imageInset);
        // With the stroke centred on this path, a ring 5 wide lies from 0.7 to 5.7 inside the
        // outer edge, so it reaches 0.7 past the margin of 5 into the picture's area.
        const Rect ringRect = rect.insetBy(kRingInset, kRingInset);
        canvas.save();
        if (circle) {
            canvas.clipToOval(rect);
            if (highlight) canvas.strokeOval(ringRect, ring, highlightLineWidth);
        } else {
            canvas.clipToRoundedRect(rect, imageRadius, imageRadius);
            if (highlight) canvas.strokeRoundedRect(ringRect, imageRadius, imageRadius, ring, highlightLineWidth);
        }
        // Drawn after the ring, so that the picture covers the part of the ring that overlaps it.
        canvas.drawImage(inner, area);
        // Only the square form gets this faint white edge line. It sits half a unit inside the
        // picture, and its radius of 5 follows the picture's corner radius of 6.
        if (!circle) {
            canvas.strokeRoundedRect(area.insetBy(0.5, 0.5), imageRadius - 1, imageRadius - 1,
                                     Color::white().withAlpha(0.1), 0.5);
        }
        canvas.restore();
    });
}

void DrummetImageButton::prepareDrummetImageButtonWithImage(platform::ui::Button& button, const Image& image,
                                                            Size size, const std::string& title, bool circle) {
    button.image.set(prepareImageWithHighlight(false, image, size, circle));
    button.alternateImage.set(prepareImageWithHighlight(true, image, size, circle));
    button.imageDimsWhenDisabled.set(false);
    button.accessibilityLabel.set(title);
}

void DrummetImageButton::prepareDrummetImageButtonWithCgImage(platform::ui::Button& button,
                                                              const platform::ui::Bitmap& bitmap, Size size,
                                                              const std::string& title) {
    prepareDrummetImageButtonWithImage(button, Image::fromBitmap(bitmap).withSize(size), size, title, false);
}
