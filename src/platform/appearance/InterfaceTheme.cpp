/*
 * Reads and writes the two theme settings in the global preferences and carries them to the
 * application's appearance. A setter stores its value, records both settings as known, applies
 * them and then posts the notification if asked. The record, guarded by one mutex, is what
 * adoptStoredSettings() compares with the preferences to tell a foreign change from the process's
 * own.
 */
#include "platform/appearance/InterfaceTheme.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"

#include <mutex>
#include <optional>
#include <utility>

namespace platform::appearance {
namespace {

Preferences globalDomain() { return Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any); }

void applyAppearance(ui::Appearance appearance) {
    if (ui::Application* application = ui::Application::current()) application->appearance.set(appearance);
}

ui::Appearance storedAppearance() {
    if (InterfaceTheme::switchesAutomatically()) return ui::Appearance::Light;
    return InterfaceTheme::theme() == InterfaceTheme::kDark ? ui::Appearance::Dark : ui::Appearance::Light;
}

// The settings the process last applied, with the lock that makes a write
// and its record one step for the watcher.
struct AppliedSettings {
    std::mutex mutex;
    std::optional<std::pair<int, bool>> settings;
};

AppliedSettings& applied() {
    static AppliedSettings state;
    return state;
}

std::pair<int, bool> storedSettings() { return {InterfaceTheme::theme(), InterfaceTheme::switchesAutomatically()}; }

// Writes one setting and records what is stored then; false when it could not be written.
bool store(const char* key, Value value) {
    std::lock_guard lock(applied().mutex);
    Preferences preferences = globalDomain();
    preferences.set(key, std::move(value));
    const bool stored = preferences.synchronize();
    // Both settings are read back, not just the one written, because adoptStoredSettings()
    // compares them as a pair.
    applied().settings = storedSettings();
    return stored;
}

void changed(bool notify) {
    // Off the main thread apply() only queues its work, so the notification may be posted before
    // the application's appearance has changed.
    InterfaceTheme::apply();
    if (notify) NotificationCenter::defaultCenter().post(InterfaceTheme::kThemeChangedNotification);
}

}  // namespace

// The comparison is exact: "dark" or any other text reads as light, as does a missing value.
int InterfaceTheme::theme() { return globalDomain().stringValue(kStyleKey).value_or("") == "Dark" ? kDark : kLight; }

bool InterfaceTheme::switchesAutomatically() { return globalDomain().boolValue(kSwitchesAutomaticallyKey).value_or(false); }

bool InterfaceTheme::setTheme(int theme, bool notify) {
    // Any number but kDark counts as light: setTheme(5) stores the same empty Value as
    // setTheme(0).
    const bool stored = store(kStyleKey, theme == kDark ? Value("Dark") : Value());
    changed(notify);
    return stored;
}

bool InterfaceTheme::setSwitchesAutomatically(bool automatic, bool notify) {
    const bool stored = store(kSwitchesAutomaticallyKey, Value(automatic));
    changed(notify);
    return stored;
}

bool InterfaceTheme::adoptStoredSettings() {
    std::lock_guard lock(applied().mutex);
    const auto settings = storedSettings();
    // The record starts empty and an empty optional equals no pair, so the first call answers true
    // unless a setter has already recorded something.
    if (applied().settings == settings) return false;
    applied().settings = settings;
    return true;
}

void InterfaceTheme::apply() {
    // Read on the calling thread, so a queued block applies the settings as they were at this
    // call.
    const ui::Appearance appearance = storedAppearance();
    if (RunLoop::isMainThread())
        applyAppearance(appearance);
    else
        DispatchQueue::main()->async([appearance] { applyAppearance(appearance); });
}

}  // namespace platform::appearance
