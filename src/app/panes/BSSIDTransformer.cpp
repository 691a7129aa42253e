#include "app/panes/BSSIDTransformer.h"

#include "platform/foundation/StringTable.h"

std::optional<std::string> BSSIDTransformer::transformedValue(const platform::Value& value) const {
    const std::string* bssid = value.stringValue();
    if (!bssid) return std::nullopt;
    std::string format = platform::StringTable().localizedString("BSSID_DISPLAY", "%@");
    // The value is placed as text, never read as a format of its own.
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, *bssid);
    return format;
}
