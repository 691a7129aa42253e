#pragma once
// An image view drawn as a circle when it is square: its layer's corners are
// rounded to half its height, with a clear one-point border.

#include "platform/ui/controls/ImageView.h"

class RoundedImageView : public platform::ui::ImageView {
public:
    using platform::ui::ImageView::ImageView;
    void layout() override;
    std::string kindName() const override { return "RoundedImageView"; }
};
