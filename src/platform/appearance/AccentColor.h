#pragma once
// The user's accent colour. The setting is an integer, stored under the key
// "AccentColor" in the current user's global preferences (the domain shared
// by every application); it is applied to the running application's
// Application::accentColor when an application object exists.
//
//   -1 graphite   0 red   1 orange   2 yellow   3 green   4 blue
//    5 purple     6 pink
//
// Any other integer is stored as given, and the application keeps its
// colour. Any thread: the application's colour is changed on the main queue
// (at once when called on the main thread).

#include "platform/ui/Color.h"

#include <cstdint>
#include <optional>

namespace platform::appearance {

class AccentColor {
public:
    static constexpr const char* kPreferenceKey = "AccentColor";

    // The colour of a setting; nothing for an integer outside the table.
    static std::optional<ui::Color> colorForSetting(std::int64_t setting);

    // Stores the setting (false when it could not be written) and applies it.
    static bool set(std::int64_t setting);

    // The stored setting of the current user, if any.
    static std::optional<std::int64_t> stored();
};

}  // namespace platform::appearance
