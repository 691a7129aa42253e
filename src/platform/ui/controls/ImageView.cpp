/*
 * Sizes a view by its image and exposes it to accessibility when labelled.
 */
#include "platform/ui/controls/ImageView.h"

namespace platform::ui {

ImageView::ImageView(Image img)
    : View({}, AccessibilityRole::Image),
      image(this, std::move(img), Effect::Layout),
      imageScaling(this, ImageScaling::ProportionallyDown),
      contentTintColor(this, std::nullopt) {}

Size ImageView::intrinsicContentSize() const {
    // Without an image neither axis has a size of its own.
    if (image().isNull()) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image().size();
}

bool ImageView::isAccessibilityElement() const {
    // An explicit setting wins over the label.
    if (auto e = accessibilityElement()) return *e;
    return !accessibilityLabel().empty();
}

}  // namespace platform::ui
