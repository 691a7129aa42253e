/*
 * Formats an integer through ICU's number formatter with grouping off, and falls back to
 * std::to_string when ICU fails.
 */
#include "platform/locale/NumberText.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace platform::locale {

std::string plainNumberText(std::int64_t value, const std::string& localeIdentifier) {
    const icu::Locale locale =
        localeIdentifier.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(localeIdentifier.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(locale)
                          .grouping(UNUM_GROUPING_OFF)
                          .formatInt(value, status)
                          .toString(status);
    // One check covers both formatInt and toString, since they share the status and ICU calls do
    // nothing once it holds a failure.
    if (U_FAILURE(status) || locale.isBogus()) return std::to_string(value);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace platform::locale
