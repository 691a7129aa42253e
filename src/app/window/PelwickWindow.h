#pragma once
// The setup window: transparent and borderless whatever style was asked for,
// with a rounded, shadowed content view, allowed on screen before anybody has
// logged in. Every event is first offered to its event delegate (the window
// controller), which may swallow it. Main thread only.
//
// The window holds its event delegate weakly: the delegate (the window
// controller) owns the window.

#include "platform/ui/Window.h"

#include <memory>

class PelwickWindowEventDelegate;

class PelwickWindow : public platform::ui::Window {
public:
    // The corner radius of the content view.
    static constexpr double kCornerRadius = 26.0;
    // The window level of the setup window; shield windows sit one below.
    static constexpr int kSetupWindowLevel = 10;

    // Always borderless; `styleMask` is accepted and not used.
    explicit PelwickWindow(platform::ui::Rect contentRect, unsigned styleMask = platform::ui::Borderless);

    std::shared_ptr<PelwickWindowEventDelegate> eventDelegate() const { return eventDelegate_.lock(); }
    void setEventDelegate(const std::shared_ptr<PelwickWindowEventDelegate>& delegate);

    // Layer-backed, clipped to a continuous 26-point corner, with a shadow.
    void setContentView(std::shared_ptr<platform::ui::View> view) override;
    bool canBecomeKey() const override { return true; }

private:
    std::weak_ptr<PelwickWindowEventDelegate> eventDelegate_;
};
