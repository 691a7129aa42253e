#pragma once
// The program's images: arrows that follow the reading direction of the
// user's language, tinted copies, round bullet images made of a symbol on a
// coloured mask, and a small system logo. Every picture is drawn on demand
// with the toolkit's canvas; sizes are in points. Main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <string>

class Pelwick_Utils {
public:
    // The name of the image resource behind every bullet.
    static constexpr const char* kBulletMaskImageName = "bullet-mask";
    // The name of the platform's system logo roundel in the image catalogue.
    static constexpr const char* kSystemLogoImageName = "system-logo";

    // `image` is a forward arrow for a left-to-right layout. Answers it as it
    // is when the layout runs left to right and `isContinue` is set, or right
    // to left and it is not; otherwise its horizontal mirror. The mirror of
    // each source image is made once and kept for the life of the process.
    static platform::ui::Image localizedArrowButtonIsContinue(const platform::ui::Image& image, bool isContinue);
    // A copy, mirrored horizontally when the layout runs right to left.
    static platform::ui::Image copyImageInLocalizedOrientation(const platform::ui::Image& image);

    // Changes `image` in place: its opaque pixels take the accent colour
    // (or the secondary label colour). Answers the same variable.
    static platform::ui::Image& accentColoredVersion(platform::ui::Image& image);
    static platform::ui::Image& imageWithSecondaryColor(platform::ui::Image& image);

    // The "bullet-mask" resource at `size`, filled with `color` where opaque.
    static platform::ui::Image hxutilsBackgroundMaskWithColor(const platform::ui::Color& color,
                                                              platform::ui::Size size);
    // The named symbol at `size`, filled with `color` where opaque.
    static platform::ui::Image hxutilsForgroundImageWithSymbolName(const std::string& symbolName,
                                                                   const platform::ui::Color& color,
                                                                   platform::ui::Size size);
    // The background mask in `color` with the symbol in white inside it.
    static platform::ui::Image hxutilsBulletImageWithBackgroundColor(const platform::ui::Color& color,
                                                                     const std::string& symbolName,
                                                                     platform::ui::Size bulletSize);
    // The system logo roundel at 48 x 48.
    static platform::ui::Image hxSmallSystemLogo();

    // The horizontal mirror of `image`, drawn anew (not cached).
    static platform::ui::Image mirrorImage(const platform::ui::Image& image);
    // `image` with `color` composited source-atop over its whole area.
    static platform::ui::Image filledSourceAtop(const platform::ui::Image& image, const platform::ui::Color& color);
};
