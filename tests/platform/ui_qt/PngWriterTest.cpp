#include "platform/ui/qt/PngWriter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using platform::ui::qt::PngWriter;

// Only opaque RGB32 pictures are taken: anything else (alpha, other
// layouts) goes through Qt's own writer.
TEST(PngWriterTest, TakesOnlyOpaqueRgb32Pictures) {
    EXPECT_TRUE(PngWriter::handles(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_FALSE(PngWriter::handles(QImage(4, 4, QImage::Format_ARGB32)));
    EXPECT_FALSE(PngWriter::handles(QImage(4, 4, QImage::Format_ARGB32_Premultiplied)));
    EXPECT_FALSE(PngWriter::handles(QImage()));
}

// A file that cannot be written is reported as a failure, not as a picture
// written (libpng's error leaves the encoder without leaking or crashing).
TEST(PngWriterTest, AFileThatCannotBeWrittenIsAFailure) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 60));
    std::FILE* readOnly = std::fopen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(PngWriter::write(picture, readOnly));
    std::fclose(readOnly);
    EXPECT_FALSE(PngWriter::write(picture, nullptr));
}

namespace {

// A picture whose rows differ from each other and across a row, with flat
// runs too, so that every band's filtering and joining shows in the pixels.
QImage samplePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool flat = (y / 7) % 3 == 0;
            row[x] = flat ? qRgb(200, 30, 90) : qRgb((x * 7 + y) & 0xff, (x ^ (y * 13)) & 0xff, ((x * y) >> 3) & 0xff);
        }
    }
    return picture;
}

bool writeTo(const QImage& picture, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = PngWriter::write(picture, file);
    return std::fclose(file) == 0 && written;
}

}  // namespace

// The file reads back (through Qt's reader, which checks the image data's
// checksum) to the very pixels written, whatever the size: one row, fewer
// rows than a band, a height that does not divide into bands, a screen.
TEST(PngWriterTest, WhatIsWrittenReadsBackToTheSamePixels) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}, {7, 31}, {5, 33}, {641, 97}, {1440, 900}, {64, 1000}};
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        const QImage picture = samplePicture(size.width, size.height);
        const std::string path = folder.filePath(QString::fromStdString(name + ".png")).toStdString();
        ASSERT_TRUE(writeTo(picture, path));
        QImage back(QString::fromStdString(path));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    }
}

// Pictures written from several threads at once (the pool's workers are
// shared by every write) each read back whole.
TEST(PngWriterTest, PicturesWrittenAtOnceFromSeveralThreadsReadBackWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = samplePicture(800, 600);
    std::vector<std::thread> writers;
    std::atomic<int> good{0};
    for (int i = 0; i < 6; ++i) {
        const std::string path = folder.filePath(QStringLiteral("thread-%1.png").arg(i)).toStdString();
        writers.emplace_back([&picture, &good, path] {
            if (writeTo(picture, path) &&
                QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32) == picture)
                ++good;
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(good.load(), 6);
}
