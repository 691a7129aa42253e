/*
 * Turns one list entry into what the table's cells show: a name, a lock and a signal picture. The
 * transformers hold no state and read the entry by key, so a missing key gives an empty name or no
 * image rather than an error.
 */
#include "network/wifi/WiFiTransformers.h"

#include "app/panes/PelwickStrings.h"
#include "network/wifi/WiFiListKeys.h"

#include <fmt/format.h>

namespace network {

std::string WiFiNameTransformer::transformedValue(const platform::Value& entry) const {
    const platform::Value* name = entry.find(kKeyNetworkName);
    return name && name->stringValue() ? *name->stringValue() : std::string();
}

std::optional<platform::ui::Image> WiFiLockTransformer::transformedValue(const platform::Value& entry) const {
    if (!entryFlag(entry, kKeyPasswordProtected)) return std::nullopt;
    return platform::ui::Image::symbol("lock.fill", "\u26B7");
}

// Each threshold reached adds a bar: -75 passes -99 and -82, giving 2. A reading of 30 becomes -70
// and gives 3, while 0 becomes -100 and gives none.
int WiFiBarAndSShowTransformer::barsForRSSI(std::int32_t rssi) {
    const std::int64_t value = rssi >= 0 ? static_cast<std::int64_t>(rssi) - 100 : rssi;
    int bars = 0;
    for (const std::int64_t threshold : {-99, -82, -70})
        if (value >= threshold) ++bars;
    return bars;
}

std::optional<WiFiBarAndSShowTransformer::Signal> WiFiBarAndSShowTransformer::transformedValue(
    const platform::Value& entry, bool wapi) const {
    const platform::Value* rssi = entry.find(kKeyNetworkBars);
    if (!rssi || !rssi->integerValue()) return std::nullopt;
    static constexpr double kVariableValues[] = {0.0, 0.25, 0.5, 1.0};
    // Drawn as rising blocks, one more per bar.
    static constexpr const char* kGlyphs[] = {"\u2581", "\u2581\u2583", "\u2581\u2583\u2585", "\u2581\u2583\u2585\u2587"};
    Signal signal;
    signal.bars = barsForRSSI(static_cast<std::int32_t>(*rssi->integerValue()));
    // The bar count indexes both four-element tables, so a further threshold needs a further
    // element in each.
    signal.variableValue = kVariableValues[signal.bars];
    // For two bars with wapi set, the key is SELECT_WLAN_STRENGTH_2_DESCRIPTION.
    signal.accessibilityDescription = PelwickStrings::localized(
        fmt::format("SELECT_{}_STRENGTH_{}_DESCRIPTION", wapi ? "WLAN" : "WIFI", signal.bars));
    signal.image = platform::ui::Image::symbol("wifi", kGlyphs[signal.bars], {28, 16});
    return signal;
}

}  // namespace network
