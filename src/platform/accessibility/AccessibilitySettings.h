#pragma once
// The accessibility settings the interface follows. Only reduce transparency
// is kept here: with it on, windows draw plain colours instead of blurred or
// translucent pictures. The value starts from the user's preference domain
// "corvane.universalaccess", key "reduceTransparency" (false when absent), read
// on first use; a change (from the settings or a test) tells every observer on
// the thread that made it. Reads may come from any thread.

#include "platform/ui/Signal.h"

#include <atomic>

namespace platform::accessibility {

class AccessibilitySettings {
public:
    static constexpr const char* kPreferenceDomain = "corvane.universalaccess";
    static constexpr const char* kReduceTransparencyKey = "reduceTransparency";

    // The process's settings.
    static AccessibilitySettings& shared();

    bool reduceTransparency() const { return reduceTransparency_.load(); }
    // Stores the value and, when it changed, emits reduceTransparencyChanged.
    void setReduceTransparency(bool on);
    // Reads the preference again (tests, after the root changed).
    void reload();

    ui::Signal<> reduceTransparencyChanged;

private:
    AccessibilitySettings();
    std::atomic<bool> reduceTransparency_{false};
};

}  // namespace platform::accessibility
