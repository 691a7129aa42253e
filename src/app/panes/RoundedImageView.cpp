/*
 * Each layout sets the corner radius again so it follows the height: 40 points gives 20.
 */
#include "app/panes/RoundedImageView.h"

#include "platform/ui/Layer.h"

void RoundedImageView::layout() {
    platform::ui::ImageView::layout();
    auto& l = layer();
    l.borderWidth.set(1);
    l.borderColor.set(platform::ui::Color::clear());
    l.masksToBounds.set(false);
    l.cornerRadius.set(frame().height() / 2);
}
