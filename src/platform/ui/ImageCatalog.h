#pragma once
// Named images and symbol images of the process. The application registers
// its image resources by name; symbols come from a built-in set drawn from
// glyphs of the interface font. A name that is not known answers nothing, or
// the fallback the caller names.

#include "platform/ui/Image.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class ImageCatalog {
public:
    ImageCatalog();

    void registerImage(const std::string& name, Image image);
    std::optional<Image> image(const std::string& name) const;
    // The named image, else the one named `fallback`, else nothing.
    std::optional<Image> image(const std::string& name, const std::string& fallback) const;

    // Adds or replaces a symbol drawn with `glyph` (UTF-8).
    void registerSymbol(const std::string& name, std::string glyph);
    std::optional<Image> symbol(const std::string& name, double pointSize = 16) const;
    // The symbol, else the `fallback` symbol, else the generic "questionmark".
    Image symbol(const std::string& name, const std::string& fallback, double pointSize = 16) const;
    // Every symbol's name, in order.
    std::vector<std::string> symbolNames() const;

private:
    std::map<std::string, Image, std::less<>> images_;
    std::map<std::string, std::string, std::less<>> glyphs_;
};

}  // namespace platform::ui
