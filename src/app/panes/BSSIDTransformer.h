#pragma once
// Shows a wireless station identifier: a text value becomes the localised
// "BSSID_DISPLAY" format with the value in its one placeholder ("%@"); any
// other value becomes nothing. One way only.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class BSSIDTransformer {
public:
    // The kind of value it gives.
    static constexpr const char* kTransformedValueClass = "text";
    static bool allowsReverseTransformation() { return false; }

    std::optional<std::string> transformedValue(const platform::Value& value) const;
};
