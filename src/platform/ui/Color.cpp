/*
 * Turns semantic colours into concrete channels for light or dark, and prints colours as text. A
 * colour from system() carries its tag with red, green and blue left at 0, so it must go through
 * resolved() before its channels mean anything. The colours in that table carry no tag, so
 * resolving one again changes nothing.
 */
#include "platform/ui/Color.h"

#include <fmt/format.h>

namespace platform::ui {

std::string_view appearanceName(Appearance a) { return a == Appearance::Dark ? "dark" : "light"; }

Color Color::system(SystemColor c) {
    Color color;
    color.alpha = 1.0;
    color.semantic = c;
    return color;
}

Color Color::resolved(Appearance appearance) const {
    if (!semantic) return *this;
    const bool dark = appearance == Appearance::Dark;
    // Foreground greys are white on dark and black on light, told apart only by alpha:
    // SecondaryLabel is 0.55 of either.
    const double fg = dark ? 1.0 : 0.0;
    switch (*semantic) {
        case SystemColor::Label:
        case SystemColor::Text: return grey(fg, 0.85);
        case SystemColor::SecondaryLabel: return grey(fg, 0.55);
        case SystemColor::TertiaryLabel: return grey(fg, 0.25);
        case SystemColor::QuaternaryLabel: return grey(fg, 0.10);
        case SystemColor::QuinaryLabel: return grey(fg, 0.05);
        case SystemColor::WindowBackground: return dark ? grey(0.196) : grey(0.925);
        case SystemColor::ControlBackground: return dark ? grey(0.118) : grey(1.0);
        case SystemColor::ControlAccent:
        case SystemColor::Link: return srgb(0.0, 0.478, 1.0);
        case SystemColor::Separator: return grey(fg, 0.10);
        case SystemColor::SelectedContentBackground: return dark ? srgb(0.0, 0.35, 0.82) : srgb(0.0, 0.39, 0.88);
    }
    return *this;
}

Color Color::withAlpha(double a) const {
    Color c = *this;
    c.alpha = a;
    return c;
}

std::string toString(const Color& c) {
    // This prints the enumerator's number, so Label gives system(0) and reordering SystemColor
    // changes the text.
    if (c.semantic) return fmt::format("system({})", static_cast<int>(*c.semantic));
    return fmt::format("rgba({:.3f}, {:.3f}, {:.3f}, {:.3f})", c.red, c.green, c.blue, c.alpha);
}

}  // namespace platform::ui
