#pragma once
// The light and dark appearance of the window server's interface theme.

#include <string_view>

namespace platform::ui {

enum class Appearance { Light, Dark };

// "light" / "dark", the names the appearance is logged and compared by.
std::string_view appearanceName(Appearance a);

}  // namespace platform::ui
