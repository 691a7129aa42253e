#pragma once
// A screen's window-server display UUID in its canonical upper-case form, or
// nothing for a screen without a display number or without a UUID.

#include <optional>
#include <string>

namespace platform::ui {
class Screen;
}

std::optional<std::string> HXDisplayUUIDStringForScreen(const platform::ui::Screen& screen);
