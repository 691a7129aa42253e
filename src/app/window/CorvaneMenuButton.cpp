#include "app/window/CorvaneMenuButton.h"

CorvaneMenuButton::CorvaneMenuButton(const std::string& identifier) : platform::ui::Button(kLogoGlyph) {
    buttonType.set(platform::ui::ButtonType::MomentaryPushIn);
    bezelStyle.set(platform::ui::BezelStyle::Borderless);
    bordered.set(false);
    font.set(platform::ui::Font::system(kFontSize));
    contentTintColor.set(platform::ui::Color::white());
    accessibilityIdentifier.set(identifier);
    // A screen reader reads the menu's name, not the logo glyph.
    accessibilityLabel.set(identifier);
    accessibilityElement.set(true);
    // After the toolkit's own highlighting, the whole button dims.
    highlighting_ = highlighted.observe([this](const bool& on) { alpha.set(on ? kHighlightedAlpha : 1.0); });
}
