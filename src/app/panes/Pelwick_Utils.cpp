/*
 * Builds new images by wrapping a source image in a drawing closure. Two steps do most of the
 * work: mirrorImage flips a picture and filledSourceAtop tints one, and the arrow, mask, symbol
 * and bullet methods combine them with catalogue lookups. Closures capture their images and
 * colours by value, so they do not depend on the caller's variables. Mirrors for
 * localizedArrowButtonIsContinue are shared through a process-wide cache.
 */
#include "app/panes/Pelwick_Utils.h"

#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageCatalog.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

using platform::ui::Canvas;
using platform::ui::Color;
using platform::ui::CompositeOperation;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

// Without a current application the layout counts as left to right.
bool layoutRunsRightToLeft() {
    auto* app = platform::ui::Application::current();
    return app && app->layoutDirection() == platform::ui::LayoutDirection::RightToLeft;
}

Color accentColor() {
    auto* app = platform::ui::Application::current();
    return app ? app->accentColor() : Color::system(platform::ui::SystemColor::ControlAccent);
}

// The mirrors made so far, by source image. Images compare by identity, so
// each distinct source gets its own mirror.
class MirrorCache {
public:
    // The lock is held while the mirror is made, so two callers with the same source get one
    // mirror. The search is linear and entries are not removed, so this suits a small, fixed set
    // of source images.
    Image mirrorOf(const Image& source) {
        std::lock_guard lock(mutex_);
        for (const auto& [from, to] : mirrors_) {
            if (from == source) return to;
        }
        Image mirror = Pelwick_Utils::mirrorImage(source);
        mirrors_.emplace_back(source, mirror);
        return mirror;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<Image, Image>> mirrors_;
};

MirrorCache& mirrorCache() {
    // Kept for the life of the process, like the mirrors it holds.
    static auto* cache = new MirrorCache();
    return *cache;
}

}  // namespace

Image Pelwick_Utils::mirrorImage(const Image& image) {
    return Image::drawn(
        image.size(),
        [image](Canvas& canvas, const Rect& rect) {
            canvas.save();
            // Moves the origin to the right edge, then the negative scale makes x run leftwards:
            // in a 20-point-wide picture, source x 5 lands at 15. The translation must come before
            // the scale.
            canvas.translate(rect.minX() + rect.width(), rect.minY());
            canvas.scale(-1, 1);
            canvas.drawImage(image, Rect{0, 0, rect.width(), rect.height()}, CompositeOperation::SourceOver, 1.0);
            canvas.restore();
        },
        image.name());
}

Image Pelwick_Utils::filledSourceAtop(const Image& image, const Color& color) {
    return Image::drawn(
        image.size(),
        [image, color](Canvas& canvas, const Rect& rect) {
            canvas.drawImage(image, rect, CompositeOperation::SourceOver, 1.0);
            // Source-atop keeps the alpha already drawn, so the colour shows just where the image
            // has pixels. The image must therefore be drawn first.
            canvas.fill(rect, color, CompositeOperation::SourceAtop);
        },
        image.name());
}

Image Pelwick_Utils::localizedArrowButtonIsContinue(const Image& image, bool isContinue) {
    // For example, a continue arrow in a right-to-left layout gives false and is mirrored, while a
    // back arrow there is used as it is.
    const bool asDrawn = layoutRunsRightToLeft() ? !isContinue : isContinue;
    if (asDrawn || image.isNull()) return image;
    return mirrorCache().mirrorOf(image);
}

Image Pelwick_Utils::copyImageInLocalizedOrientation(const Image& image) {
    if (image.isNull()) return image;
    return layoutRunsRightToLeft() ? mirrorImage(image) : image.withName(image.name());
}

Image& Pelwick_Utils::accentColoredVersion(Image& image) {
    // The accent colour is read now and stored in the new image; a later change of accent needs
    // another call on an untinted image.
    image = filledSourceAtop(image, accentColor());
    return image;
}

Image& Pelwick_Utils::imageWithSecondaryColor(Image& image) {
    image = filledSourceAtop(image, Color::system(platform::ui::SystemColor::SecondaryLabel));
    return image;
}

Image Pelwick_Utils::hxutilsBackgroundMaskWithColor(const Color& color, Size size) {
    Image mask;
    if (auto* app = platform::ui::Application::current()) {
        if (auto found = app->images().image(kBulletMaskImageName)) mask = *found;
    }
    // Without the resource the result is a blank picture of the requested size, so callers still
    // get the dimensions they asked for.
    if (mask.isNull()) return Image::drawn(size, [](Canvas&, const Rect&) {}, kBulletMaskImageName);
    return filledSourceAtop(mask.withSize(size), color);
}

Image Pelwick_Utils::hxutilsForgroundImageWithSymbolName(const std::string& symbolName, const Color& color,
                                                         Size size) {
    Image symbol;
    if (auto* app = platform::ui::Application::current()) {
        if (auto found = app->images().symbol(symbolName, size.height)) symbol = *found;
    }
    if (symbol.isNull()) return Image::drawn(size, [](Canvas&, const Rect&) {}, symbolName);
    return filledSourceAtop(symbol.withSize(size), color);
}

Image Pelwick_Utils::hxutilsBulletImageWithBackgroundColor(const Color& color, const std::string& symbolName,
                                                           Size bulletSize) {
    return Image::drawn(bulletSize, [color, symbolName, bulletSize](Canvas& canvas, const Rect& rect) {
        // The symbol is 8 points smaller each way: a 24-point bullet holds a 16-point symbol
        // placed at (4.5, 4). Both bullet sides must exceed 8 for the symbol to have a positive
        // size.
        const Size inner{bulletSize.width - 8, bulletSize.height - 8};
        canvas.drawImage(hxutilsBackgroundMaskWithColor(color, bulletSize), rect);
        canvas.drawImage(hxutilsForgroundImageWithSymbolName(symbolName, Color::white(), inner),
                         Rect{rect.minX() + 4.5, rect.minY() + 4, inner.width, inner.height});
    });
}

Image Pelwick_Utils::hxSmallSystemLogo() {
    const Size size{48, 48};
    Image logo;
    if (auto* app = platform::ui::Application::current()) {
        if (auto found = app->images().image(kSystemLogoImageName)) logo = *found;
    }
    return Image::drawn(size, [logo, size](Canvas& canvas, const Rect&) {
        if (logo.isNull()) return;
        canvas.drawImage(logo.withSize(size), Rect{0, 0, size.width, size.height}, CompositeOperation::Copy, 1.0);
    });
}
