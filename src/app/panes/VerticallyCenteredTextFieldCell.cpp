/*
 * Works out where a field's text is drawn so that it sits in the vertical middle of its bounds.
 */
#include "app/panes/VerticallyCenteredTextFieldCell.h"

platform::ui::Rect VerticallyCenteredTextFieldCell::titleRectForBounds(const platform::ui::Rect& bounds) const {
    const double textHeight = sizeThatFits({bounds.width(), 0}).height;
    // Bounds 40 high with text 16 high give an offset of 12 and a rectangle 28 high.
    const double offset = (bounds.height() - textHeight) / 2;
    platform::ui::Rect rect = bounds;
    rect.origin.y = bounds.minY() + offset;
    rect.size.height = bounds.height() - offset;
    return rect;
}
