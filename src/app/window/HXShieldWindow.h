#pragma once
// The plain shield window that covers the screen behind the first-boot
// security-repair alert. Its creator sets its size, level and colour. It is
// not an accessibility element, may be on screen before anybody has logged
// in, and never accepts first responder.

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

private:
    mutable std::mutex mutex_;
    std::string screenUUID_;
};
