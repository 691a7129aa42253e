#include "platform/ui/qt/PngWriter.h"

#include "platform/dispatch/DispatchQueue.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::ui::qt {
namespace {

// A band shorter than this costs more in a restarted dictionary than its
// thread saves.
constexpr int kMinimumRowsPerBand = 32;
constexpr int kMaximumBands = 16;
constexpr int kMaximumThreads = 4;

// PNG's "up" filter type, the first byte of every filtered row.
constexpr unsigned char kFilterUp = 2;

// Filters one row with "up" into `out` (1 + 3 * width bytes): one filter
// for every row, which takes flat colour and vertical runs (most of a
// screen) to zeros that deflate packs quickly. The row above a band's first
// is the image's own (zeros above the top row), so a band filters exactly
// as the whole image would.
void filterRow(const QImage& image, int y, unsigned char* out) {
    // An RGB32 pixel is the word 0xffRRGGBB, whatever the byte order.
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const auto* above = y > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
    *out++ = kFilterUp;
    for (int x = 0, width = image.width(); x < width; ++x) {
        const QRgb pixel = row[x];
        const QRgb over = above ? above[x] : 0;
        *out++ = static_cast<unsigned char>(qRed(pixel) - qRed(over));
        *out++ = static_cast<unsigned char>(qGreen(pixel) - qGreen(over));
        *out++ = static_cast<unsigned char>(qBlue(pixel) - qBlue(over));
    }
}

// One band's share of the zlib stream: raw deflate blocks and the Adler-32
// of the bytes they hold.
struct Band {
    std::string deflated;
    uLong adler = 0;
    uLong length = 0;
    bool ok = false;
};

// Runs deflate over what `stream` holds with `flush`, growing the band's
// output whenever it is full; false on a zlib error.
bool deflateInto(z_stream& stream, std::string& deflated, int flush) {
    for (;;) {
        if (stream.avail_out == 0) {
            // Full: everything in it is output.
            const std::size_t used = deflated.size();
            deflated.resize(std::max<std::size_t>(used * 2, 16384));
            stream.next_out = reinterpret_cast<Bytef*>(deflated.data() + used);
            stream.avail_out = static_cast<uInt>(deflated.size() - used);
        }
        const int result = deflate(&stream, flush);
        if (flush == Z_FINISH && result == Z_STREAM_END) return true;
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        // Room left over: the input is taken and, for a flush, all is out.
        if (stream.avail_out != 0) return flush != Z_FINISH && stream.avail_in == 0;
    }
}

// Deflates the band's rows at the fastest level, a row at a time (a band
// is never held filtered whole: a screen's picture is megabytes). A band that
// is not the last ends in a full flush: its blocks end on a byte boundary and
// the next band's need nothing of its dictionary, so the bands join as they
// are.
Band deflateBand(const QImage& image, int first, int end, bool last) {
    Band band;
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(image.width());
    std::vector<unsigned char> row(rowBytes);
    band.adler = adler32(0L, Z_NULL, 0);
    bool ok = true;
    for (int y = first; y < end && ok; ++y) {
        filterRow(image, y, row.data());
        band.adler = adler32(band.adler, row.data(), static_cast<uInt>(rowBytes));
        band.length += static_cast<uLong>(rowBytes);
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(rowBytes);
        ok = deflateInto(stream, band.deflated, Z_NO_FLUSH);
    }
    ok = ok && deflateInto(stream, band.deflated, last ? Z_FINISH : Z_FULL_FLUSH);
    band.ok = ok;
    band.deflated.resize(stream.total_out);
    deflateEnd(&stream);
    return band;
}

// Deflates the bands on this thread and, when there is more than one, on up
// to kMaximumThreads - 1 workers of the pool. Whoever is free takes the next
// band; this thread waits only for bands being deflated, never for a worker
// still queued, which finds nothing left when it starts.
std::vector<Band> deflateBands(const QImage& image) {
    const int height = image.height();
    const int count = std::clamp(height / kMinimumRowsPerBand, 1, kMaximumBands);
    struct Shared {
        explicit Shared(int count) : bands(static_cast<std::size_t>(count)) {}
        std::atomic<int> next{0};
        std::vector<Band> bands;
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
    };
    auto shared = std::make_shared<Shared>(count);
    auto work = [shared, count, height, picture = &image] {
        for (int index = shared->next++; index < count; index = shared->next++) {
            Band band = deflateBand(*picture, height * index / count, height * (index + 1) / count, index == count - 1);
            std::lock_guard lock(shared->mutex);
            shared->bands[static_cast<std::size_t>(index)] = std::move(band);
            if (++shared->done == count) shared->finished.notify_all();
        }
    };
    const int workers =
        std::min({count, kMaximumThreads, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))});
    // A worker that starts after the last band was taken touches nothing
    // but the counter it finds exhausted (and the image is never read then).
    for (int i = 1; i < workers; ++i) DispatchQueue::global(QoS::UserInitiated)->async(work);
    work();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == count; });
    return std::move(shared->bands);
}

// The zlib stream of the image data: a header for a 32 KiB window at the
// fastest level, the bands' blocks, and the Adler-32 of all the filtered
// bytes (big-endian). Nothing when a band failed.
std::optional<std::string> imageData(const QImage& image) {
    std::vector<Band> bands = deflateBands(image);
    std::string data{'\x78', '\x01'};
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const Band& band : bands) {
        if (!band.ok) return std::nullopt;
        data += band.deflated;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<char>((adler >> shift) & 0xff));
    return data;
}

void encode(png_structp png, png_infop info, const QImage& image, const std::string& data, std::FILE* file) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static constexpr png_byte kImageData[5] = {'I', 'D', 'A', 'T', '\0'};
    static constexpr png_byte kEnd[5] = {'I', 'E', 'N', 'D', '\0'};
    png_write_chunk(png, kImageData, reinterpret_cast<png_const_bytep>(data.data()), data.size());
    png_write_chunk(png, kEnd, nullptr, 0);
    png_write_flush(png);
}

// libpng reports an error by jumping back to the setjmp here, out of
// encode(): nothing between the two may own anything.
bool encodeOrFail(png_structp png, png_infop info, const QImage& image, const std::string& data, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    encode(png, info, image, data, file);
    return true;
}

}  // namespace

bool PngWriter::handles(const QImage& image) { return image.format() == QImage::Format_RGB32 && !image.isNull(); }

bool PngWriter::write(const QImage& image, std::FILE* file) {
    if (!handles(image) || !file) return false;
    const std::optional<std::string> data = imageData(image);
    if (!data) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info && encodeOrFail(png, info, image, *data, file);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written && std::ferror(file) == 0;
}

}  // namespace platform::ui::qt
