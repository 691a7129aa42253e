#pragma once
// A text view that never takes the keyboard.

#include "platform/ui/controls/TextView.h"

class NonFirstResponderTextView : public platform::ui::TextView {
public:
    bool acceptsFirstResponder() const override { return false; }
    bool becomeFirstResponder() override { return false; }
    std::string kindName() const override { return "NonFirstResponderTextView"; }
};
