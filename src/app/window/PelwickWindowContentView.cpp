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
    auto& backing = layer();
    // Any window with a frame draws its content view as the toolkit does.
    if (w->styleMask() != platform::ui::Borderless) {
        backing.backgroundColor.set(std::nullopt);
        return;
    }
    // A borderless window has no frame to draw the background: the view
    // fills a rectangle rounded by kBackgroundRadius with the standard window
    // background (the rest of its frame stays clear). Where the window
    // already rounds the view more (the setup window's 26-point corners),
    // that outline is what shows.
    backing.backgroundColor.set(platform::ui::Color::system(platform::ui::SystemColor::WindowBackground));
    if (backing.cornerRadius() < kBackgroundRadius) backing.cornerRadius.set(kBackgroundRadius);
}
