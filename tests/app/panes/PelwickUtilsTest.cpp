/*
 * Tests the drawing helpers for arrows, tints, bullets and picture buttons. Since pictures cannot
 * be compared by eye here, a test either compares image values, where a copy or mirror differs
 * from its source, or renders the image through a fake service and searches the recorded canvas
 * operations for a telling name. Layout direction is a setting of the test's application, so a
 * test checks left to right first and then switches.
 */
#include "PanesTestSupport.h"

#include "app/panes/DrummetImageButton.h"
#include "app/panes/Pelwick_Utils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FakeRenderingService.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/controls/Button.h"

namespace panestest {
namespace {

using platform::ui::Image;
using platform::ui::Size;

class PelwickUtilsTest : public PanesTest {
protected:
    // Two separate sources of equal size, so that a mirror kept for one cannot pass for the
    // other's.
    Image arrow = Image::symbol("arrow", "\u2192", {20, 20});
    Image other = Image::symbol("other", "\u21D2", {20, 20});

    void rightToLeft() { driver.app().layoutDirection.set(platform::ui::LayoutDirection::RightToLeft); }

    // The canvas operations of drawing `image`.
    std::vector<std::string> drawing(const Image& image) {
        // Uses a new service for each image, so that the operations belong to that image alone.
        platform::ui::FakeRenderingService rendering;
        rendering.render(image);
        return rendering.lastDrawing();
    }
};

TEST_F(PelwickUtilsTest, ArrowsFollowTheReadingDirection) {
    // Reading left to right, the continue arrow is the source itself and only the back arrow is
    // mirrored.
    EXPECT_EQ(Pelwick_Utils::localizedArrowButtonIsContinue(arrow, true), arrow);
    const Image back = Pelwick_Utils::localizedArrowButtonIsContinue(arrow, false);
    EXPECT_NE(back, arrow);
    EXPECT_EQ(back.size(), arrow.size());
    EXPECT_EQ(Pelwick_Utils::localizedArrowButtonIsContinue(arrow, false), back) << "made once, then kept";
    // Each source gets its own mirror.
    const Image otherBack = Pelwick_Utils::localizedArrowButtonIsContinue(other, false);
    EXPECT_NE(otherBack, back);

    rightToLeft();
    EXPECT_EQ(Pelwick_Utils::localizedArrowButtonIsContinue(arrow, false), arrow);
    // Right to left the roles swap, and the continue arrow is the very mirror made earlier for
    // back: it is kept by source, not by role.
    EXPECT_EQ(Pelwick_Utils::localizedArrowButtonIsContinue(arrow, true), back);
}

TEST_F(PelwickUtilsTest, TheMirrorIsDrawnFlippedAcrossItsWidth) {
    const auto ops = drawing(Pelwick_Utils::mirrorImage(arrow));
    ASSERT_FALSE(ops.empty());
    // The operations are joined into one text so that a name can be found anywhere in it, and a
    // failure prints the whole drawing.
    const std::string all = fmt::format("{}", fmt::join(ops, "\n"));
    EXPECT_NE(all.find("translate"), std::string::npos) << all;
    EXPECT_NE(all.find("scale"), std::string::npos) << all;
}

TEST_F(PelwickUtilsTest, ALocalizedCopyIsMirroredOnlyRightToLeft) {
    const Image copy = Pelwick_Utils::copyImageInLocalizedOrientation(arrow);
    // The copy keeps the symbol's name and yet is unequal to its source, so equality does not go
    // by the name alone.
    EXPECT_NE(copy, arrow);
    EXPECT_EQ(copy.symbolName(), "arrow");
    rightToLeft();
    const Image mirrored = Pelwick_Utils::copyImageInLocalizedOrientation(arrow);
    // The mirrored copy is painted by a handler, which is how the test recognises it.
    EXPECT_TRUE(mirrored.drawHandler() != nullptr);
}

TEST_F(PelwickUtilsTest, TintingChangesTheImageInPlace) {
    Image image = arrow;
    Image& result = Pelwick_Utils::accentColoredVersion(image);
    // The helper returns the image it was given, not a new one, so a caller who needs the untinted
    // picture must copy it first, as the line above does.
    EXPECT_EQ(&result, &image);
    EXPECT_NE(image, arrow);
    const std::string all = fmt::format("{}", fmt::join(drawing(image), "\n"));
    EXPECT_NE(all.find("op1"), std::string::npos) << all;
    Image secondary = arrow;
    EXPECT_EQ(&Pelwick_Utils::imageWithSecondaryColor(secondary), &secondary);
}

TEST_F(PelwickUtilsTest, BulletsAndTheLogoHaveTheirSizes) {
    // The bullet's mask is fetched from the catalogue by name, so it is registered before the
    // first bullet is made.
    driver.app().images().registerImage(Pelwick_Utils::kBulletMaskImageName, Image::symbol("mask", "\u25CF"));
    const Image bullet = Pelwick_Utils::hxutilsBulletImageWithBackgroundColor(platform::ui::Color::srgb(0, 0.5, 1),
                                                                               "checkmark", {24, 24});
    EXPECT_EQ(bullet.size(), (Size{24, 24}));
    EXPECT_EQ(drawing(bullet).empty(), false);
    EXPECT_EQ(Pelwick_Utils::hxutilsBackgroundMaskWithColor(platform::ui::Color::white(), {30, 30}).size(),
              (Size{30, 30}));
    EXPECT_EQ(Pelwick_Utils::hxutilsForgroundImageWithSymbolName("checkmark", platform::ui::Color::white(), {16, 16})
                  .size(),
              (Size{16, 16}));
    EXPECT_EQ(Pelwick_Utils::hxSmallSystemLogo().size(), (Size{48, 48}));
}

TEST_F(PelwickUtilsTest, AnImageButtonFramesItsPictureAndRingsItWhenPressed) {
    auto picture = Image::symbol("person", "\u263A", {60, 60});
    platform::ui::Button button;
    DrummetImageButton::prepareDrummetImageButtonWithImage(button, picture, {60, 60}, "Profile picture", true);
    // The framed picture is 10 larger each way than the 60 by 60 asked for. The pressed picture
    // has the same size, so the button does not jump when pressed.
    EXPECT_EQ(button.image().size(), (Size{70, 70}));
    EXPECT_EQ(button.alternateImage().size(), (Size{70, 70}));
    EXPECT_FALSE(button.imageDimsWhenDisabled());
    EXPECT_EQ(button.accessibilityLabel(), "Profile picture");

    const std::string plain = fmt::format("{}", fmt::join(drawing(button.image()), "\n"));
    const std::string pressed = fmt::format("{}", fmt::join(drawing(button.alternateImage()), "\n"));
    // The ring belongs to the pressed picture only; the plain one is merely clipped to the oval.
    EXPECT_EQ(plain.find("strokeOval"), std::string::npos) << plain;
    EXPECT_NE(pressed.find("strokeOval"), std::string::npos) << pressed;
    EXPECT_NE(plain.find("clipOval"), std::string::npos) << plain;

    // The square form strokes a faint inner edge and rings with a rounded rectangle.
    DrummetImageButton::prepareDrummetImageButtonWithImage(button, picture, {60, 60}, "Wallpaper", false);
    const std::string square = fmt::format("{}", fmt::join(drawing(button.alternateImage()), "\n"));
    EXPECT_NE(square.find("strokeRoundedRect"), std::string::npos) << square;
}

}  // namespace
}  // namespace panestest
