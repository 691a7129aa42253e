#pragma once
// A view on which swipes and scrolling end: nothing happens and they go no
// further.

#include "platform/ui/View.h"

class OverlayView : public platform::ui::View {
public:
    using platform::ui::View::View;
    bool scrollWheel(const platform::ui::Event&) override { return true; }
    bool swipe(const platform::ui::Event&) override { return true; }
    std::string kindName() const override { return "OverlayView"; }
};
