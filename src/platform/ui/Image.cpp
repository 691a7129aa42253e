/*
 * Implements an image as a handle to a shared Impl, filled in by a factory and not written to
 * again once an Image holds it. The content is a bitmap, a symbol name with a glyph, or a draw
 * handler that runs only when a renderer calls it. The with methods go through modified(), which
 * changes a copy and leaves the source image as it was. A handle without an Impl is a null image,
 * and the accessors answer it with empty values.
 */
#include "platform/ui/Image.h"

namespace platform::ui {

struct Image::Impl {
    Size size;
    std::string name;
    std::string symbolName;
    std::string glyph;
    std::shared_ptr<const Bitmap> bitmap;
    std::shared_ptr<const DrawHandler> draw;
    std::optional<Color> tint;
    bool isTemplate = false;
    bool mirrored = false;
};

namespace {
// The accessors return references, so the null image needs a string that outlives the call.
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}
}  // namespace

Image Image::fromBitmap(Bitmap bitmap, std::string name) {
    auto impl = std::make_shared<Impl>();
    // The size is read before the bitmap is moved from below.
    impl->size = {static_cast<double>(bitmap.width), static_cast<double>(bitmap.height)};
    impl->name = std::move(name);
    impl->bitmap = std::make_shared<const Bitmap>(std::move(bitmap));
    return Image(std::move(impl));
}

Image Image::symbol(std::string symbolName, std::string glyph, Size size) {
    auto impl = std::make_shared<Impl>();
    impl->size = size;
    // Copied here and moved on the next line; the other order would leave the name unspecified.
    impl->name = symbolName;
    impl->symbolName = std::move(symbolName);
    impl->glyph = std::move(glyph);
    impl->isTemplate = true;
    return Image(std::move(impl));
}

Image Image::drawn(Size size, DrawHandler draw, std::string name) {
    auto impl = std::make_shared<Impl>();
    impl->size = size;
    impl->name = std::move(name);
    impl->draw = std::make_shared<const DrawHandler>(std::move(draw));
    return Image(std::move(impl));
}

Size Image::size() const { return impl_ ? impl_->size : Size{}; }
const std::string& Image::name() const { return impl_ ? impl_->name : emptyString(); }
const std::string& Image::symbolName() const { return impl_ ? impl_->symbolName : emptyString(); }
const std::string& Image::glyph() const { return impl_ ? impl_->glyph : emptyString(); }
const Bitmap* Image::bitmap() const { return impl_ ? impl_->bitmap.get() : nullptr; }
const Image::DrawHandler* Image::drawHandler() const { return impl_ ? impl_->draw.get() : nullptr; }
std::optional<Color> Image::tint() const { return impl_ ? impl_->tint : std::nullopt; }
bool Image::isTemplate() const { return impl_ && impl_->isTemplate; }
bool Image::isMirrored() const { return impl_ && impl_->mirrored; }

// A null image stays null and the change is not run. Copying the Impl is cheap for large images,
// because the pixels and the draw handler sit behind shared pointers and are not duplicated.
Image Image::modified(const std::function<void(Impl&)>& change) const {
    if (!impl_) return {};
    auto copy = std::make_shared<Impl>(*impl_);
    change(*copy);
    return Image(std::move(copy));
}

// Changes only the nominal size, not the pixels: a 16 x 16 bitmap given size 32 x 32 still holds
// 16 x 16 pixels.
Image Image::withSize(Size s) const { return modified([&](Impl& i) { i.size = s; }); }
Image Image::withName(std::string n) const { return modified([&](Impl& i) { i.name = std::move(n); }); }
Image Image::withTint(Color c) const { return modified([&](Impl& i) { i.tint = c; }); }
Image Image::asTemplate(bool t) const { return modified([&](Impl& i) { i.isTemplate = t; }); }
// Toggles the flag, so mirroring twice restores the original orientation.
Image Image::mirrored() const { return modified([](Impl& i) { i.mirrored = !i.mirrored; }); }

}  // namespace platform::ui
