#pragma once
// An sRGB colour with alpha, or one of the toolkit's semantic colours, which
// resolve to a concrete colour for the appearance they are drawn in.

#include "platform/ui/Appearance.h"

#include <optional>
#include <string>

namespace platform::ui {

enum class SystemColor {
    Label,
    SecondaryLabel,
    TertiaryLabel,
    QuaternaryLabel,
    QuinaryLabel,
    Text,
    WindowBackground,
    ControlBackground,
    ControlAccent,
    Separator,
    Link,
    SelectedContentBackground,
};

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    std::optional<SystemColor> semantic;

    static Color srgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a, std::nullopt}; }
    static Color grey(double white, double a = 1.0) { return srgb(white, white, white, a); }
    static Color clear() { return srgb(0, 0, 0, 0); }
    static Color black() { return grey(0); }
    static Color white() { return grey(1); }
    static Color system(SystemColor c);

    // The concrete colour: a semantic colour takes its value for the
    // appearance; a plain colour is itself.
    Color resolved(Appearance appearance) const;
    Color withAlpha(double a) const;
    bool isSemantic() const { return semantic.has_value(); }

    friend bool operator==(const Color&, const Color&) = default;
};

std::string toString(const Color& c);

}  // namespace platform::ui
