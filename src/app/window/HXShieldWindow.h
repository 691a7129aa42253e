#pragma once
// The plain shield window that covers the screen behind the first-boot
// security-repair alert. Its creator sets its size, level and colour. It is
// not an accessibility element and lets accessibility hit tests through, may
// be on screen before anybody has logged in, and never accepts first
// responder.

#include "platform/ui/Window.h"

#include <mutex>
#include <string>

class HXShieldWindow : public platform::ui::Window {
public:
    explicit HXShieldWindow(platform::ui::Rect contentRect, unsigned styleMask = platform::ui::Borderless);

    // The display's UUID; nothing in the system sets or reads it.
    std::string screenUUID() const;
    void setScreenUUID(std::string uuid);

    bool acceptsFirstResponder() const override { return false; }

    // Nothing in the window is an accessibility element: its content view
    // is ignored by assistive technology.
    void setContentView(std::shared_ptr<platform::ui::View> view) override;
    // An accessibility hit test passes through the window at every point:
    // it answers no element of its own, so assistive technology is given
    // the application's first element that is not ignored.
    platform::ui::View* accessibilityHitTest(platform::ui::Point point) const;

private:
    mutable std::mutex mutex_;
    std::string screenUUID_;
};
