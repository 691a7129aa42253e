/*
 * Goes from a screen to its display number, then to the window server's text, and gives up at the
 * first step that fails.
 */
#include "app/window/HXDisplayUUIDStringForScreen.h"

#include "platform/foundation/UUID.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowServer.h"

std::optional<std::string> HXDisplayUUIDStringForScreen(const platform::ui::Screen& screen) {
    const std::uint32_t displayNumber = screen.displayNumber().value_or(0);
    if (displayNumber == 0) return std::nullopt;
    auto* app = platform::ui::Application::current();
    if (!app) return std::nullopt;
    const auto text = app->windowServer().displayUUID(displayNumber);
    if (!text) return std::nullopt;
    // Parsing and printing again brings the server's text to one spelling.
    const auto uuid = platform::UUID::fromString(*text);
    if (!uuid) return std::nullopt;
    return uuid->string();
}
