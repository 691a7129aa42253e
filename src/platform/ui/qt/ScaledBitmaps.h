#pragma once
// Bitmaps as the views draw them, converted and scaled: one copy for each
// bitmap, size and look, shared by every view that shows it. The picture of
// the desktop fills several full-screen views at once (the shield behind the
// greeting, the greeting's own background, the wallpaper layer), and each
// copy of it at the size of a screen is megabytes. A copy lives as long as a
// view holds it: it goes when no view shows it any more.
//
// Keyed by the bitmap's pixels, not by the image value: the copies of an
// image made for another size or name share their pixels. Main thread (the
// views paint there).

#include "platform/ui/Image.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui::qt {

class ScaledBitmaps {
public:
    // What a view holds while it shows the picture.
    using Picture = std::shared_ptr<const QImage>;

    // `image` (a bitmap image) as drawn at `size`: the copy some view holds
    // already, else a new one. Null for an image that is no bitmap.
    Picture picture(const Image& image, Size size);
    // How many copies some view still holds.
    std::size_t count() const;

private:
    struct Key {
        const Bitmap* pixels = nullptr;
        QSize size;
        std::optional<Color> tint;
        bool isTemplate = false;
        bool mirrored = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry;
    struct Slot {
        Key key;
        std::weak_ptr<const Entry> entry;
    };

    std::vector<Slot> slots_;
};

}  // namespace platform::ui::qt
