// Every built-in symbol on the shipped interface font: its glyph is one the
// font draws (a character it lacks shows as an empty box).

#include "platform/ui/ImageCatalog.h"

#include <QFont>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include "platform/ui/testing/UITestDriver.h"

namespace platform::ui::qt {
namespace {

TEST(CatalogueSymbols, EverySymbolIsAGlyphTheInterfaceFontDraws) {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(font.isValid());
    ASSERT_EQ(font.familyName(), QStringLiteral("DejaVu Sans")) << "the shipped interface font is not installed";
    const ImageCatalog catalog;
    ASSERT_FALSE(catalog.symbolNames().empty());
    for (const std::string& name : catalog.symbolNames()) {
        const std::string glyph = catalog.symbol(name)->glyph();
        SCOPED_TRACE(name + ": " + glyph);
        ASSERT_FALSE(glyph.empty());
        for (const char32_t c : QString::fromStdString(glyph).toUcs4())
            EXPECT_TRUE(font.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
}  // namespace platform::ui::qt
