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

ScaledBitmaps::Picture ScaledBitmaps::picture(const Image& image, Size size) {
    if (!image.bitmap()) return nullptr;
    if (size.isEmpty()) size = image.size();
    const Key key{image.bitmap(),
                  QSize(std::max(1, static_cast<int>(std::lround(size.width))),
                        std::max(1, static_cast<int>(std::lround(size.height)))),
                  image.tint(), image.isTemplate(), image.isMirrored()};
    std::erase_if(slots_, [](const Slot& slot) { return slot.entry.expired(); });
    for (const Slot& slot : slots_) {
        if (!(slot.key == key)) continue;
        if (auto entry = slot.entry.lock()) return Picture(entry, &entry->picture);
    }
    auto entry = std::make_shared<const Entry>(Entry{image, QtRenderingService::toQImage(image, size)});
    slots_.push_back({key, entry});
    return Picture(entry, &entry->picture);
}

std::size_t ScaledBitmaps::count() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.entry.expired(); }));
}

}  // namespace platform::ui::qt
