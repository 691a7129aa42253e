#pragma once
// Turns a picture into a framed image button: the picture, clipped to a circle
// or a rounded square, inside a margin; the pressed image adds a ring in the
// accent colour. Pictures are drawn on demand. Main thread only.

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <string>

namespace platform::ui {
class Button;
}

class DrummetImageButton {
public:
    // The margin between the framed picture and the button image's edge.
    static constexpr double imageInset = 5.0;
    // The width of the accent ring.
    static constexpr double highlightLineWidth = 5.0;
    // The corner radius of the square form.
    static constexpr double imageRadius = 6.0;

    // The button shows the framed picture, and the ringed one while pressed;
    // it does not dim the picture when disabled; `title` names it for
    // assistive technologies.
    static void prepareDrummetImageButtonWithImage(platform::ui::Button& button, const platform::ui::Image& image,
                                                   platform::ui::Size size, const std::string& title, bool circle);
    // The same for a bitmap, in the square form.
    static void prepareDrummetImageButtonWithCgImage(platform::ui::Button& button, const platform::ui::Bitmap& bitmap,
                                                     platform::ui::Size size, const std::string& title);
    // The framed picture: `size` plus the margin on every side.
    static platform::ui::Image prepareImageWithHighlight(bool highlight, const platform::ui::Image& image,
                                                         platform::ui::Size size, bool circle);
};
