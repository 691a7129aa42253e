#pragma once
// An image: a bitmap, a symbol of the toolkit's symbol set (drawn from a
// glyph of the interface font), or a picture drawn on demand by a handler.
// Images are immutable values that share their contents; two images are equal
// when they are the same image.

#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Canvas;

class Image {
public:
    using DrawHandler = std::function<void(Canvas&, const Rect&)>;

    Image() = default;
    static Image fromBitmap(Bitmap bitmap, std::string name = {});
    // A symbol image: `glyph` is the text drawn for it, in UTF-8.
    static Image symbol(std::string symbolName, std::string glyph, Size size = {16, 16});
    // A picture of `size` drawn by `draw` whenever it is rendered.
    static Image drawn(Size size, DrawHandler draw, std::string name = {});

    bool isNull() const { return !impl_; }
    explicit operator bool() const { return !isNull(); }
    Size size() const;
    const std::string& name() const;
    // The symbol's name and glyph; empty for other images.
    const std::string& symbolName() const;
    const std::string& glyph() const;
    const Bitmap* bitmap() const;
    const DrawHandler* drawHandler() const;
    std::optional<Color> tint() const;
    bool isTemplate() const;
    bool isMirrored() const;

    // Copies that share the contents.
    Image withSize(Size s) const;
    Image withName(std::string n) const;
    Image withTint(Color c) const;
    Image asTemplate(bool t = true) const;
    Image mirrored() const;

    friend bool operator==(const Image& a, const Image& b) { return a.impl_ == b.impl_; }

private:
    struct Impl;
    explicit Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    Image modified(const std::function<void(Impl&)>& change) const;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform::ui
