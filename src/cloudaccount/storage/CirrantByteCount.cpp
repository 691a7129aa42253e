/*
 * Turns a byte count into short text by dividing by 1000 until a fitting unit is found.
 */
#include "cloudaccount/storage/CirrantByteCount.h"

#include <fmt/format.h>

std::string CirrantFormattedByteCount(std::int64_t bytes) {
    if (bytes < 1000) return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // For 1,500,000,000 this gives 1,500,000 KB; the loop makes it 1500 MB, then 1.5 GB.
    value /= 1000;
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    // A zero first decimal is dropped, so 2,000,000 reads "2 MB".
    if (value < 10 && static_cast<std::int64_t>(value * 10) % 10 != 0) return fmt::format("{:.1f} {}", value, kUnits[unit]);
    return fmt::format("{:.0f} {}", value, kUnits[unit]);
}
