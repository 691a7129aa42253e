#include "platform/ui/qt/PngWriter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>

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
