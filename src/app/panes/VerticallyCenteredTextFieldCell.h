#pragma once
// A text field whose text is centred vertically in its bounds.

#include "platform/ui/controls/TextField.h"

#include <string>

class VerticallyCenteredTextFieldCell : public platform::ui::TextField {
public:
    explicit VerticallyCenteredTextFieldCell(std::string text = {}) : platform::ui::TextField(std::move(text)) {}

    // The rectangle the text is drawn in: the bounds with their top moved
    // down by half the space the text leaves, and shortened by as much.
    platform::ui::Rect titleRectForBounds(const platform::ui::Rect& bounds) const;

    std::string kindName() const override { return "VerticallyCenteredTextFieldCell"; }
};
