#pragma once
// The root view of a migration pane that has no view controller of the
// window's own: it tells its owner when it enters a window (the pane
// appears) and leaves it (the pane disappears).

#include "platform/ui/View.h"

#include <functional>

class PaneAppearanceView final : public platform::ui::View {
public:
    std::function<void()> appeared;
    std::function<void()> disappeared;

    std::string kindName() const override { return "View"; }

protected:
    void didMoveToWindow() override {
        if (window()) {
            if (appeared) appeared();
        } else if (disappeared) {
            disappeared();
        }
    }
};
