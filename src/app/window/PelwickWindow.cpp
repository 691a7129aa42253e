/*
 * Makes a clear, borderless window, rounds the content view it is given, and offers events to a
 * delegate it does not keep alive.
 */
#include "app/window/PelwickWindow.h"

#include "app/window/PelwickWindowContentView.h"
#include "app/window/PelwickWindowEventDelegate.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

PelwickWindow::PelwickWindow(platform::ui::Rect contentRect, unsigned /*styleMask*/)
    : platform::ui::Window(contentRect, platform::ui::Borderless) {
    opaque.set(false);
    backgroundColor.set(platform::ui::Color::clear());
    canBecomeVisibleWithoutLogin.set(true);
    // Runs this class's own setContentView, so the first content view gets the rounded layer too.
    setContentView(std::make_shared<PelwickWindowContentView>(platform::ui::Rect{{0, 0}, contentRect.size}));
}

void PelwickWindow::setEventDelegate(const std::shared_ptr<PelwickWindowEventDelegate>& delegate) {
    eventDelegate_ = delegate;
    if (!delegate) {
        setEventHook({});
        return;
    }
    // The hook holds the delegate weakly as well. Once the delegate is gone the hook answers
    // false, and the event goes on as usual.
    std::weak_ptr<PelwickWindowEventDelegate> weak = delegate;
    setEventHook([weak](const platform::ui::Event& event) {
        auto strong = weak.lock();
        return strong && strong->_swallowEvent(event);
    });
}

void PelwickWindow::setContentView(std::shared_ptr<platform::ui::View> view) {
    if (view) {
        auto& layer = view->layer();
        layer.frame.set(view->frame());
        layer.cornerRadius.set(kCornerRadius);
        layer.continuousCorners.set(true);
        layer.masksToBounds.set(true);
    }
    hasShadow.set(true);
    platform::ui::Window::setContentView(std::move(view));
}
