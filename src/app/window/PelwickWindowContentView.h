#pragma once
// The setup window's content view: in a borderless window it paints the
// standard window background behind a rounded outline, and it repaints its
// whole window when the effective appearance (light or dark) changes.

#include "platform/ui/Subscription.h"
#include "platform/ui/View.h"

class PelwickWindowContentView : public platform::ui::View {
public:
    // The radius of the rounded background in a borderless window.
    static constexpr double kBackgroundRadius = 10.0;

    explicit PelwickWindowContentView(platform::ui::Rect frame = {});

    bool allowsVibrancy() const { return true; }
    std::string kindName() const override { return "PelwickWindowContentView"; }

protected:
    void didMoveToWindow() override;

private:
    void p_commonInit();
    void paintBackground();

    platform::ui::Subscription appearanceObservation_;
};
