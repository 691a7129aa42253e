#pragma once
// A text field drawn without font smoothing.

#include "platform/ui/controls/TextField.h"

class HXExtraTextField : public platform::ui::TextField {
public:
    using platform::ui::TextField::TextField;
    // What the renderer asks before drawing the text.
    bool drawsWithFontSmoothing() const { return false; }
    std::string kindName() const override { return "HXExtraTextField"; }
};
