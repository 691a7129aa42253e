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
// views paint there), except prepare().
//
// A copy can be made ahead, on another thread, for the first frame that
// shows it (scaling a picture up to a screen is milliseconds): the first
// view that asks takes it, waiting for it if it is still being made, up to
// kPreparedCopyWait from the start of its making; past that the view makes
// its own (the late copy is let go when done). A copy
// prepared ahead that no view took by the first frame is let go then, and
// none is made after it.

#include "platform/dispatch/BoundedWait.h"
#include "platform/ui/Image.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::ui::qt {

class ScaledBitmaps {
public:
    // What a view holds while it shows the picture.
    using Picture = std::shared_ptr<const QImage>;
    // How long a copy made ahead may take before the view that asks for it
    // stops waiting and makes its own: many times what scaling a screen's
    // picture takes on a busy machine.
    static constexpr std::chrono::milliseconds kPreparedCopyWait{500};

    // `image` (a bitmap image) as drawn at `size`: the copy some view holds
    // already, else a new one. Null for an image that is no bitmap.
    Picture picture(const Image& image, Size size);
    // Makes the copy of `image` at `size` now, on the calling thread (any
    // thread), for the view that will ask for it. Nothing for an image that
    // is no bitmap, or one prepared or being prepared already.
    void prepare(const Image& image, Size size);
    // Lets go of the copies prepared ahead that no view took; prepare()
    // makes none from then on.
    void dropPrepared();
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
    // A copy made ahead, with its image (see Entry). The maker fills
    // `picture` only once it has claimed `made` within its bound, then
    // signals it; the view reads it only when its wait was answered.
    struct Prepared {
        Key key;
        Image source;
        std::shared_ptr<BoundedWait> made;
        std::shared_ptr<QImage> picture;
    };

    static Key keyOf(const Image& image, Size size);
    std::optional<Prepared> takePrepared(const Key& key);

    std::vector<Slot> slots_;
    std::mutex preparedMutex_;
    std::vector<Prepared> prepared_;
    bool preparedClosed_ = false;
};

}  // namespace platform::ui::qt
