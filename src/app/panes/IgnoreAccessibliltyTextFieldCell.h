#pragma once
// A text field that assistive technologies do not see.

#include "platform/ui/controls/TextField.h"

class IgnoreAccessibliltyTextFieldCell : public platform::ui::TextField {
public:
    using platform::ui::TextField::TextField;
    bool isAccessibilityElement() const override { return false; }
    std::string kindName() const override { return "IgnoreAccessibliltyTextFieldCell"; }
};
