#pragma once
// The three value transformers of the Wi-Fi table, registered by name: a
// list entry becomes its name, a lock image for a protected network, and a
// signal image whose accessibility description says the strength.

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <optional>
#include <string>

namespace network {

class WiFiNameTransformer {
public:
    static constexpr const char* kName = "WiFiNameTransformer";
    std::string transformedValue(const platform::Value& entry) const;
};

class WiFiLockTransformer {
public:
    static constexpr const char* kName = "WiFiLockTransformer";
    // Nothing for an open network or the placeholder.
    std::optional<platform::ui::Image> transformedValue(const platform::Value& entry) const;
};

class WiFiBarAndSShowTransformer {
public:
    static constexpr const char* kName = "WiFiBarAndSShowTransformer";
    struct Signal {
        platform::ui::Image image;
        std::string accessibilityDescription;
        double variableValue = 0;
        int bars = 0;
    };
    // 0 to 3 bars for an RSSI in dBm (a value of 0 or more is read 100 lower).
    static int barsForRSSI(std::int32_t rssi);
    // Nothing for an entry without a signal (the placeholder).
    std::optional<Signal> transformedValue(const platform::Value& entry, bool wapi) const;
};

}  // namespace network
