/*
 * Defines which accessibility and appearance preferences may be carried over, and collects their
 * present values. One fixed table drives both the lookup by domain and key and the collection, and
 * accepts() checks each value read against its table row.
 */
#include "platform/accessibility/AccessibilityCarryOver.h"

#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>

namespace platform::accessibility {

// The type must match exactly. An empty choices list allows every value of that type, while
// Appearance takes only its three listed strings, compared with case.
bool CarriedSetting::accepts(const Value& value) const {
    if (value.type() != type) return false;
    if (choices.empty()) return true;
    const std::string* text = value.stringValue();
    return text && std::find(choices.begin(), choices.end(), *text) != choices.end();
}

const std::vector<CarriedSetting>& AccessibilityCarryOver::settings() {
    // Built once, on first use, and never changed, so the pointers find() returns stay valid.
    static const std::vector<CarriedSetting> list = [] {
        const std::string access = AccessibilitySettings::kPreferenceDomain;
        return std::vector<CarriedSetting>{
            {access, "screenReaderEnabled", "Screen Reader", Value::Type::Bool, {}},
            {access, "zoomEnabled", "Zoom", Value::Type::Bool, {}},
            {access, "reduceMotion", "Reduce Motion", Value::Type::Bool, {}},
            {access, "increaseContrast", "Increase Contrast", Value::Type::Bool, {}},
            {access, AccessibilitySettings::kReduceTransparencyKey, "Reduce Transparency", Value::Type::Bool, {}},
            {kAppearanceDomain, kAppearanceKey, "Appearance", Value::Type::String, {"Light", "Dark", "Auto"}},
        };
    }();
    return list;
}

const CarriedSetting* AccessibilityCarryOver::find(std::string_view domain, std::string_view key) {
    for (const CarriedSetting& setting : settings()) {
        if (setting.domain == domain && setting.key == key) return &setting;
    }
    return nullptr;
}

// Values are grouped by domain, then key. A preference that is unset or not accepted is left out
// instead of being given a default.
Value AccessibilityCarryOver::carriedValues() {
    Value carried = Value::dictionary();
    for (const CarriedSetting& setting : settings()) {
        auto value = Preferences(setting.domain).value(setting.key);
        if (value && setting.accepts(*value)) carried[setting.domain][setting.key] = *value;
    }
    return carried;
}

}  // namespace platform::accessibility
