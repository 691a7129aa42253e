#pragma once
// The pictures of the appearance pane's three choices. Each choice shows the
// application's preview image of its theme ("appearance_composited_light",
// "_dark", "_auto"; a small desktop drawn here stands in when the application
// has none), framed the way the setup program frames picture buttons: the
// preview clipped to a rounded rectangle of radius 6 at 194 by 150 points,
// inside a 5-point margin of a 204 by 160 point button image, with a faint
// white edge; the highlighted (on) form adds a 5-point ring in the accent
// colour.
//
// Main thread (the named images are the toolkit's).

#include "platform/ui/Image.h"

namespace AppearancePreviews {

// The size of a preview inside its frame.
constexpr platform::ui::Size kPreviewSize{194, 150};

// The name of the preview of a theme number (0 light, 1 dark, any other automatic).
const char* previewImageName(int type);

// The preview of the theme, clipped to its rounded rectangle, at kPreviewSize.
platform::ui::Image compositedImageOfType(int type);
// The framed button image of a preview (204 by 160 points).
platform::ui::Image buttonImageFromImage(const platform::ui::Image& image, bool highlight);
// The button image of the theme: compositedImageOfType, framed.
platform::ui::Image desktopImageOfType(int type, bool highlight);

}  // namespace AppearancePreviews
