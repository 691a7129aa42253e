#pragma once
// Buffers for pictures of the screens, used again once a picture is written.
// A fresh full-screen buffer costs a page fault for each of its pages when it
// is first drawn on, on every picture; a buffer given back costs nothing.
// At most one spare buffer is kept for each picture given back at a time (one
// per screen), so the memory held is what one set of pictures needs.
// Any thread: pictures are composed on the main thread and given back by the
// thread that wrote them.

#include <QImage>
#include <QSize>

#include <mutex>
#include <vector>

namespace platform::ui::qt {

class PictureBuffers {
public:
    // A spare buffer of that size, else a new one; its contents are undefined.
    QImage take(QSize size, QImage::Format format);
    // Pictures that are written: their buffers are spare now, unless another
    // copy of a picture is still held.
    void giveBack(std::vector<QImage> pictures);
    std::size_t spareCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<QImage> spare_;
};

}  // namespace platform::ui::qt
