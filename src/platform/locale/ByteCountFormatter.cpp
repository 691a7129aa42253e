/*
 * Turns a signed byte count into text by choosing the unit on the magnitude and putting the sign
 * back just before the number is written. Counts and scaled values share one ICU helper, which
 * differs between calls only in how many decimals it may keep.
 */
#include "platform/locale/ByteCountFormatter.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cstdlib>

namespace platform::locale {

namespace {

std::string formatted(double value, int maxFraction) {
    UErrorCode status = U_ZERO_ERROR;
    auto text = icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
                    .precision(icu::number::Precision::maxFraction(maxFraction))
                    .grouping(UNUM_GROUPING_ON_ALIGNED)
                    .formatDouble(value, status)
                    .toString(status);
    std::string out;
    // An ICU failure gives an empty number, so the caller's text is then the unit alone.
    if (U_SUCCESS(status)) text.toUTF8String(out);
    return out;
}

}  // namespace

std::string ByteCountFormatter::stringFromByteCount(std::int64_t bytes) const {
    // The magnitude as an unsigned count, so the most negative count has one.
    const std::uint64_t magnitude =
        bytes < 0 ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
    // The singular goes by magnitude, so both 1 and -1 take "byte".
    if (magnitude < 1000)
        return formatted(static_cast<double>(bytes), 0) + (magnitude == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int kFractions[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(magnitude) / 1000;
    std::size_t unit = 0;
    // The unit is fixed before rounding: 10,500,000 bytes go 10,500 KB, then 10.5 MB, while
    // 999,999 bytes stay at 999.999 KB and are written "1,000 KB". The second test keeps the index
    // inside kUnits.
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    return formatted(bytes < 0 ? -value : value, kFractions[unit]) + " " + kUnits[unit];
}

}  // namespace platform::locale
