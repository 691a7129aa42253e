#include "platform/ui/qt/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace platform::ui::qt {
namespace {

void encode(png_structp png, png_infop info, const QImage& image, std::FILE* file) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One filter for every row: "up" predicts a row from the one above,
    // which takes flat colour and vertical runs (most of a screen) to zeros
    // that deflate packs quickly (faster than unfiltered rows, by a third).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // An RGB32 pixel is the word 0xffRRGGBB: bytes B, G, R, 0xff in memory
    // on a little-endian machine, 0xff, R, G, B on a big-endian one.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
}

// libpng reports an error by jumping back to the setjmp here, out of
// encode(): nothing between the two may own anything.
bool encodeOrFail(png_structp png, png_infop info, const QImage& image, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    encode(png, info, image, file);
    return true;
}

}  // namespace

bool PngWriter::handles(const QImage& image) { return image.format() == QImage::Format_RGB32 && !image.isNull(); }

bool PngWriter::write(const QImage& image, std::FILE* file) {
    if (!handles(image) || !file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info && encodeOrFail(png, info, image, file);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

}  // namespace platform::ui::qt
