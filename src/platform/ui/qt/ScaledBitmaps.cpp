#include "platform/ui/qt/ScaledBitmaps.h"

#include "platform/ui/qt/QtRenderingService.h"

#include <algorithm>
#include <cmath>

namespace platform::ui::qt {

// The image is kept with its copy: while the copy lives, its bitmap does
// too, so no other bitmap can take the address the copy is filed under.
struct ScaledBitmaps::Entry {
    Image source;
    QImage picture;
};

ScaledBitmaps::Key ScaledBitmaps::keyOf(const Image& image, Size size) {
    if (size.isEmpty()) size = image.size();
    return Key{image.bitmap(),
               QSize(std::max(1, static_cast<int>(std::lround(size.width))),
                     std::max(1, static_cast<int>(std::lround(size.height)))),
               image.tint(), image.isTemplate(), image.isMirrored()};
}

ScaledBitmaps::Picture ScaledBitmaps::picture(const Image& image, Size size) {
    if (!image.bitmap()) return nullptr;
    const Key key = keyOf(image, size);
    std::erase_if(slots_, [](const Slot& slot) { return slot.entry.expired(); });
    for (const Slot& slot : slots_) {
        if (!(slot.key == key)) continue;
        if (auto entry = slot.entry.lock()) return Picture(entry, &entry->picture);
    }
    QImage made;
    if (auto prepared = takePrepared(key); prepared && prepared->made->wait()) made = std::move(*prepared->picture);
    if (made.isNull()) made = QtRenderingService::toQImage(image, size);
    auto entry = std::make_shared<const Entry>(Entry{image, std::move(made)});
    slots_.push_back({key, entry});
    return Picture(entry, &entry->picture);
}

void ScaledBitmaps::prepare(const Image& image, Size size) {
    if (!image.bitmap()) return;
    const Key key = keyOf(image, size);
    const auto made = BoundedWait::make(kPreparedCopyWait);
    const auto picture = std::make_shared<QImage>();
    {
        std::lock_guard lock(preparedMutex_);
        if (preparedClosed_ ||
            std::any_of(prepared_.begin(), prepared_.end(), [&](const Prepared& p) { return p.key == key; }))
            return;
        prepared_.push_back({key, image, made, picture});
    }
    // A copy that cannot be made is an empty one: the view makes its own.
    QImage copy;
    try {
        copy = QtRenderingService::toQImage(image, size);
    } catch (...) {
        copy = QImage();
    }
    if (made->claim()) *picture = std::move(copy);
    made->signal();
}

std::optional<ScaledBitmaps::Prepared> ScaledBitmaps::takePrepared(const Key& key) {
    std::lock_guard lock(preparedMutex_);
    auto it = std::find_if(prepared_.begin(), prepared_.end(), [&](const Prepared& p) { return p.key == key; });
    if (it == prepared_.end()) return std::nullopt;
    Prepared taken = std::move(*it);
    prepared_.erase(it);
    return taken;
}

void ScaledBitmaps::dropPrepared() {
    std::vector<Prepared> dropped;
    {
        std::lock_guard lock(preparedMutex_);
        dropped.swap(prepared_);
        // A copy that comes later than the frame it was for would never be
        // taken: none is made any more.
        preparedClosed_ = true;
    }
    // One still being made is let go by its maker once done.
}

std::size_t ScaledBitmaps::count() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.entry.expired(); }));
}

}  // namespace platform::ui::qt
