/*
 * Maps integer settings to fixed sRGB colours and keeps the chosen setting in the global
 * preference domain. A new setting is written first, then looked up in the table, and a match is
 * handed to the application object, directly on the main thread or through the main queue from
 * elsewhere. Reading the setting goes back to the preferences and never asks the application.
 */
#include "platform/appearance/AccentColor.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"

#include <array>
#include <utility>

namespace platform::appearance {
namespace {

struct Entry {
    std::int64_t setting;
    ui::Color color;
};

const std::array<Entry, 8>& table() {
    static const std::array<Entry, 8> entries{{
        {-1, ui::Color::srgb(0.596, 0.596, 0.596)},  // graphite
        {0, ui::Color::srgb(1.000, 0.231, 0.188)},   // red
        {1, ui::Color::srgb(1.000, 0.584, 0.000)},   // orange
        {2, ui::Color::srgb(1.000, 0.800, 0.000)},   // yellow
        {3, ui::Color::srgb(0.157, 0.804, 0.255)},   // green
        {4, ui::Color::srgb(0.000, 0.478, 1.000)},   // blue
        {5, ui::Color::srgb(0.686, 0.322, 0.871)},   // purple
        {6, ui::Color::srgb(1.000, 0.176, 0.333)},   // pink
    }};
    return entries;
}

Preferences globalDomain() { return Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any); }

void applyToApplication(const ui::Color& color) {
    if (ui::Application* application = ui::Application::current()) application->accentColor.set(color);
}

}  // namespace

std::optional<ui::Color> AccentColor::colorForSetting(std::int64_t setting) {
    for (const Entry& entry : table()) {
        if (entry.setting == setting) return entry.color;
    }
    return std::nullopt;
}

bool AccentColor::set(std::int64_t setting) {
    Preferences preferences = globalDomain();
    preferences.set(kPreferenceKey, Value(setting));
    bool stored = preferences.synchronize();

    // Runs whatever synchronize() answered, so a result of false means that the setting was not
    // written, not that the application kept its old colour.
    if (auto color = colorForSetting(setting)) {
        // The queued block holds its own copy of the colour, because it may run after this
        // function has returned.
        if (RunLoop::isMainThread())
            applyToApplication(*color);
        else
            DispatchQueue::main()->async([color = *color] { applyToApplication(color); });
    }
    return stored;
}

std::optional<std::int64_t> AccentColor::stored() { return globalDomain().integerValue(kPreferenceKey); }

}  // namespace platform::appearance
