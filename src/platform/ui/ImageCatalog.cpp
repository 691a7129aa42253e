/*
 * Keeps two maps by name, one of finished images and one of glyph text for symbols, and answers
 * lookups from them. Registered images are stored ready to hand out, while a symbol image is put
 * together at each request from its glyph and the size asked for. The lookups that take a fallback
 * are built on the plain ones. The constructor fills the glyph map, and the last-resort symbol
 * depends on that.
 */
#include "platform/ui/ImageCatalog.h"

namespace platform::ui {

ImageCatalog::ImageCatalog()
    // Glyphs present in DejaVu Sans, the interface font (a character it lacks
    // would show as an empty box): where it has no picture of the thing
    // itself, the nearest it has.
    : glyphs_{{"questionmark", "?"},
              {"chevron.down", "\u2304"},
              {"chevron.right", "\u203A"},
              {"chevron.left", "\u2039"},
              {"sleep", "\u263E"},
              {"restart", "\u21BB"},
              {"power", "\u25C9"},
              {"lock", "\u26B7"},
              {"lock.fill", "\u26B7"},
              {"hand", "\u261D"},
              {"location", "\u27A4"},
              {"location.fill", "\u27A4"},
              {"checkmark", "\u2713"},
              {"checkmark.circle", "\u2714"},
              {"xmark", "\u2715"},
              {"info.circle", "\u2139"},
              {"warning", "\u26A0"},
              {"person", "\u263A"},
              {"person.circle", "\u263A"},
              {"gear", "\u2699"},
              {"globe", "\u2609"},
              {"wifi", "\u2301"},
              {"desktopcomputer", "\u25AD"},
              {"laptopcomputer", "\u2328"},
              // The portable computer of this product line, as the demonstration pane names it.
              {"laptrel.gen1", "\u2328"},
              {"fingerprint", "\u2318"},
              {"hourglass", "\u25F4"},
              {"star", "\u2606"},
              {"heart", "\u2661"},
              {"arrow.right", "\u2192"},
              {"arrow.left", "\u2190"}} {}

// The stored copy takes the catalogue name, whatever name the image came with. Registering a name
// again replaces its image.
void ImageCatalog::registerImage(const std::string& name, Image image) {
    images_[name] = image.withName(name);
}

std::optional<Image> ImageCatalog::image(const std::string& name) const {
    if (auto it = images_.find(name); it != images_.end()) return it->second;
    return std::nullopt;
}

std::optional<Image> ImageCatalog::image(const std::string& name, const std::string& fallback) const {
    if (auto i = image(name)) return i;
    return image(fallback);
}

std::vector<std::string> ImageCatalog::symbolNames() const {
    std::vector<std::string> names;
    names.reserve(glyphs_.size());
    for (const auto& [name, glyph] : glyphs_) names.push_back(name);
    return names;
}

// Affects later requests; images already made keep the glyph they were given.
void ImageCatalog::registerSymbol(const std::string& name, std::string glyph) { glyphs_[name] = std::move(glyph); }

// The size is a square box: pointSize 24 asks for a 24 by 24 image.
std::optional<Image> ImageCatalog::symbol(const std::string& name, double pointSize) const {
    auto it = glyphs_.find(name);
    if (it == glyphs_.end()) return std::nullopt;
    return Image::symbol(name, it->second, {pointSize, pointSize});
}

Image ImageCatalog::symbol(const std::string& name, const std::string& fallback, double pointSize) const {
    if (auto s = symbol(name, pointSize)) return *s;
    if (auto s = symbol(fallback, pointSize)) return *s;
    // Dereferenced without a check because the constructor adds "questionmark" and entries are
    // replaced but not removed afterwards. Taking it out of the initial set would make this
    // undefined behaviour.
    return *symbol("questionmark", pointSize);
}

}  // namespace platform::ui
