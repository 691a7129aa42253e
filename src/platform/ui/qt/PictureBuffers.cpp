/*
 * Lends image buffers by exact size and format. A buffer taken leaves the spare list, so two
 * callers cannot get the same one; a new one is allocated after the lock is released.
 */
#include "platform/ui/qt/PictureBuffers.h"

#include <algorithm>
#include <utility>

namespace platform::ui::qt {

QImage PictureBuffers::take(QSize size, QImage::Format format) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(spare_.begin(), spare_.end(),
                               [&](const QImage& image) { return image.size() == size && image.format() == format; });
        if (it != spare_.end()) {
            QImage image = std::move(*it);
            spare_.erase(it);
            return image;
        }
    }
    return QImage(size, format);
}

// The given pictures replace the spare list rather than join it. Move the vector in: a copy kept
// by the caller still shares the buffers, which are then not kept.
void PictureBuffers::giveBack(std::vector<QImage> pictures) {
    // Only a buffer nobody else shares may be drawn on again.
    std::erase_if(pictures, [](const QImage& image) { return image.isNull() || !image.isDetached(); });
    std::vector<QImage> dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    dropped = std::exchange(spare_, std::move(pictures));
}

std::size_t PictureBuffers::spareCount() const {
    std::lock_guard lock(mutex_);
    return spare_.size();
}

}  // namespace platform::ui::qt
