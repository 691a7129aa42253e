/*
 * Keeps one process-wide flag, seeded from the user's preference and announced through a signal
 * when it flips. Setting it changes only the value in memory; writing the preference is left to
 * the caller.
 */
#include "platform/accessibility/AccessibilitySettings.h"

#include "platform/prefs/Preferences.h"

namespace platform::accessibility {

namespace {

bool storedReduceTransparency() {
    const Preferences prefs(AccessibilitySettings::kPreferenceDomain, PrefUser::Current);
    return prefs.boolValue(AccessibilitySettings::kReduceTransparencyKey).value_or(false);
}

}  // namespace

AccessibilitySettings& AccessibilitySettings::shared() {
    static AccessibilitySettings* settings = new AccessibilitySettings();  // never destroyed
    return *settings;
}

AccessibilitySettings::AccessibilitySettings() : reduceTransparency_(storedReduceTransparency()) {}

void AccessibilitySettings::setReduceTransparency(bool on) {
    // The exchange is atomic, so when two threads set the same new value, only one of them sees a
    // change and emits.
    if (reduceTransparency_.exchange(on) == on) return;
    reduceTransparencyChanged.emit();
}

void AccessibilitySettings::reload() { setReduceTransparency(storedReduceTransparency()); }

}  // namespace platform::accessibility
