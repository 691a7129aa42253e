/*
 * Describes a display, checking and normalising its UUID once, at construction, so that readers
 * need not parse it again.
 */
#include "platform/ui/Screen.h"

#include "platform/foundation/UUID.h"

#include <fmt/format.h>

namespace platform::ui {

Screen::Screen(std::string name, Rect frame, std::optional<std::uint32_t> displayNumber,
               std::optional<std::string> displayUUID, double scaleFactor)
    : name_(std::move(name)), frame_(frame), displayNumber_(displayNumber), scale_(scaleFactor) {
    // Only a well-formed identifier is a display UUID; it is kept upper-case.
    if (displayUUID) {
        // A string that does not parse leaves uuid_ empty, the same as a display without a UUID.
        if (auto parsed = platform::UUID::fromString(*displayUUID)) uuid_ = parsed->string();
    }
}

std::string Screen::description() const {
    return fmt::format("<Screen {} frame {} display {}>", name_, toString(frame_),
                       displayNumber_ ? std::to_string(*displayNumber_) : std::string("none"));
}

}  // namespace platform::ui
