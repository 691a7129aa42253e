#pragma once
// A font by family, size in points, weight and slant. The family "system" is
// the toolkit's interface font (DejaVu Sans when drawn through Qt).

#include <string>

namespace platform::ui {

enum class FontWeight { Regular, Medium, Semibold, Bold };

struct Font {
    std::string family = "system";
    double size = 13.0;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;

    static Font system(double size = 13.0) { return {"system", size, FontWeight::Regular, false}; }
    static Font bold(double size = 13.0) { return {"system", size, FontWeight::Bold, false}; }
    // The headline text style at its default size.
    static Font headline() { return bold(13.0); }
    // The font of the menu bar and its status items.
    static Font menuBar() { return system(14.0); }

    Font withSize(double s) const { Font f = *this; f.size = s; return f; }
    Font withWeight(FontWeight w) const { Font f = *this; f.weight = w; return f; }
    Font withItalic(bool i) const { Font f = *this; f.italic = i; return f; }

    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace platform::ui
