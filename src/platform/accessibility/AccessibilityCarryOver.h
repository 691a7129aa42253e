#pragma once
// The accessibility settings the onboarding view offers, and so the ones the
// tasks before the first login carry from the setup user to the new user:
// each a preference of the current user (domain and key) with the type of
// value it takes. The same list bounds what a nearby device may restore.

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace platform::accessibility {

struct CarriedSetting {
    std::string domain;
    std::string key;
    // The title of the onboarding view's control for it.
    std::string title;
    // Boolean switches; the appearance is a string, one of `choices`.
    Value::Type type = Value::Type::Bool;
    std::vector<std::string> choices;

    // Whether `value` is one this setting takes.
    bool accepts(const Value& value) const;
};

class AccessibilityCarryOver {
public:
    static constexpr const char* kAppearanceDomain = "arvenel.global";
    static constexpr const char* kAppearanceKey = "InterfaceStyle";

    // Every setting, in the order the onboarding view shows them.
    static const std::vector<CarriedSetting>& settings();
    // The setting of (domain, key), or nullptr when it is not on the list.
    static const CarriedSetting* find(std::string_view domain, std::string_view key);

    // What the setup user has set of them now, as {domain: {key: value}};
    // settings never set are left out.
    static Value carriedValues();
};

}  // namespace platform::accessibility
