#pragma once
// Shows an image, scaled as asked. Not an accessibility element unless it
// is given a label.

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <optional>

namespace platform::ui {

enum class ImageScaling { ProportionallyDown, ProportionallyUpOrDown, AxesIndependently, None };

class ImageView : public View {
public:
    explicit ImageView(Image image = {});

    Property<Image> image;
    Property<ImageScaling> imageScaling;
    Property<std::optional<Color>> contentTintColor;

    Size intrinsicContentSize() const override;
    bool isAccessibilityElement() const override;
    std::string kindName() const override { return "ImageView"; }
};

}  // namespace platform::ui
