#pragma once
// Writes an opaque picture (QImage::Format_RGB32) as a PNG file with
// one row filter and the fastest compression. Qt's own writer leaves libpng
// to try all five row filters on every row and keep the best, which costs
// more than the compression itself on a screen-sized picture; the pixels
// read back are the same either way. Deflating is still most of the rest, so
// bands of rows are deflated on several threads of the pool and joined into
// the one image-data stream.
// Any thread.

#include <QImage>

#include <cstdio>

namespace platform::ui::qt {

class PngWriter {
public:
    // Whether write() takes pictures of that format.
    static bool handles(const QImage& image);
    // Writes the picture to the file (open for writing); false on a failure,
    // after which the file's contents are undefined.
    static bool write(const QImage& image, std::FILE* file);
};

}  // namespace platform::ui::qt
