// The symbol of an alert, of every style, on the shipped interface font: its
// glyph is one the font draws (a character it lacks shows as an empty box).

#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/testing/UITestDriver.h"

#include <QFont>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform::ui::qt {
namespace {

// The first image view in the tree under `view`.
ImageView* firstImageView(View& view) {
    if (auto* image = dynamic_cast<ImageView*>(&view)) return image;
    for (const auto& child : view.subviews()) {
        if (auto* found = firstImageView(*child)) return found;
    }
    return nullptr;
}

TEST(AlertSymbols, EveryStyleShowsAGlyphTheInterfaceFontDraws) {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(font.isValid());
    ASSERT_EQ(font.familyName(), QStringLiteral("DejaVu Sans")) << "the shipped interface font is not installed";
    for (AlertStyle style : {AlertStyle::Warning, AlertStyle::Informational, AlertStyle::Critical}) {
        SCOPED_TRACE(static_cast<int>(style));
        auto alert = std::make_shared<Alert>();
        alert->setAlertStyle(style);
        alert->setMessageText("Your account couldn’t be created.");
        auto parent = std::make_shared<Window>(Rect{0, 0, 800, 600}, Titled);
        alert->beginSheetModal(*parent, [](long) {});
        ASSERT_NE(alert->window().contentView(), nullptr);
        auto* icon = firstImageView(*alert->window().contentView());
        ASSERT_NE(icon, nullptr);
        const std::string glyph = icon->image().glyph();
        ASSERT_FALSE(glyph.empty());
        for (const char32_t c : QString::fromStdString(glyph).toUcs4())
            EXPECT_TRUE(font.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
}  // namespace platform::ui::qt
