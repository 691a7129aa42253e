#include "app/window/PelwickWindowContentView.h"

#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

PelwickWindowContentView::PelwickWindowContentView(platform::ui::Rect frame) : platform::ui::View(frame) {
    p_commonInit();
}

void PelwickWindowContentView::p_commonInit() {
    // The view outlives nothing it observes here: the signal is its own.
    appearanceObservation_ = effectiveAppearanceChanged.connect([this] {
        if (auto* w = window()) w->setViewsNeedDisplay();
    });
}

void PelwickWindowContentView::didMoveToWindow() { paintBackground(); }

void PelwickWindowContentView::paintBackground() {
    auto* w = window();
    if (!w) return;
    // Only a borderless window gets the rounded background; any other window
    // draws its content view as the toolkit does.
    if (w->styleMask() != platform::ui::Borderless) return;
    layer().backgroundColor.set(platform::ui::Color::system(platform::ui::SystemColor::WindowBackground));
}
