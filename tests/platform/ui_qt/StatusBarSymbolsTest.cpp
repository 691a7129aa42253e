// The status bar on the shipped interface font: every character an item
// shows, as text or as a symbol's glyph, is one the font draws; a character
// it lacks would show as an empty box. Symbols the font lacks are drawn.

#include "platform/loginwindow/StatusBarController.h"
#include "platform/loginwindow/StatusItemController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <QFont>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform::ui::qt {
namespace {

// What an item shows as characters; empty for a drawn picture.
std::string shownCharacters(View& view) {
    if (auto* field = dynamic_cast<TextField*>(&view)) return field->stringValue();
    if (auto* image = dynamic_cast<ImageView*>(&view)) return image->image().glyph();
    return {};
}

TEST(StatusBarSymbols, EveryItemShowsOnlyWhatTheInterfaceFontDraws) {
    UITestDriver driver{UITestDriver::Options{false, {}}};
    const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(font.isValid());
    ASSERT_EQ(font.familyName(), QStringLiteral("DejaVu Sans")) << "the shipped interface font is not installed";
    auto bar = std::make_shared<loginwindow::StatusBarController>();
    for (auto* item : bar->items()) {
        const std::string shown = shownCharacters(item->view());
        SCOPED_TRACE(item->name() + ": " + shown);
        for (const char32_t c : QString::fromStdString(shown).toUcs4()) {
            EXPECT_TRUE(font.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    // The information item still shows a symbol: a drawn one.
    auto* information = dynamic_cast<ImageView*>(&bar->informationItem().view());
    ASSERT_NE(information, nullptr);
    EXPECT_NE(information->image().drawHandler(), nullptr);
}

}  // namespace
}  // namespace platform::ui::qt
