#pragma once
// A view that assistive technologies do not see.

#include "platform/ui/View.h"

class HXAccessibiltyBlockedView : public platform::ui::View {
public:
    using platform::ui::View::View;
    bool isAccessibilityElement() const override { return false; }
    std::string kindName() const override { return "HXAccessibiltyBlockedView"; }
};
