#pragma once
// A display as the window server reports it: its frame in the desktop space,
// its display number (absent or 0 for a display the window server does not
// number) and its display UUID.

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

class Screen {
public:
    Screen(std::string name, Rect frame, std::optional<std::uint32_t> displayNumber,
           std::optional<std::string> displayUUID = std::nullopt, double scaleFactor = 1.0);

    const std::string& name() const { return name_; }
    Rect frame() const { return frame_; }
    // The frame without the menu bar; the setup application hides it, so
    // this is the frame.
    Rect visibleFrame() const { return frame_; }
    // The display number of the device description: nothing when the entry
    // is missing.
    std::optional<std::uint32_t> displayNumber() const { return displayNumber_; }
    double backingScaleFactor() const { return scale_; }
    // The UUID the window server knows the display by, in canonical
    // upper-case form; nothing when it has none.
    const std::optional<std::string>& displayUUID() const { return uuid_; }

    std::string description() const;

private:
    std::string name_;
    Rect frame_;
    std::optional<std::uint32_t> displayNumber_;
    std::optional<std::string> uuid_;
    double scale_;
};

}  // namespace platform::ui
