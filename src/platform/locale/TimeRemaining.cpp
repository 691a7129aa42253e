/*
 * Splits a number of seconds into hours, minutes and seconds and lets ICU join the non-zero parts
 * into one phrase in the locale's words.
 */
#include "platform/locale/TimeRemaining.h"

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace platform::locale {
namespace {

// An amount with the ICU factory for its unit, so that one loop can build every measure.
struct Part {
    std::int64_t amount;
    icu::MeasureUnit* (*unit)(UErrorCode&);
};

}  // namespace

std::string timeRemainingText(std::int64_t seconds, const std::string& localeIdentifier) {
    if (seconds < 0) seconds = 0;
    // For example 3665 seconds give 1 hour, 1 minute and 5 seconds.
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    const std::int64_t rest = seconds % 60;
    const Part parts[] = {{hours, &icu::MeasureUnit::createHour},
                          {minutes, &icu::MeasureUnit::createMinute},
                          {rest, &icu::MeasureUnit::createSecond}};

    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    for (const Part& part : parts) {
        // The seconds always show, so no time left still reads "0 seconds".
        const bool last = &part == &parts[2];
        // Zero parts are dropped, except the seconds when nothing came before them: 3600 leaves
        // only the hour, while 0 leaves "0 seconds".
        if (part.amount == 0 && !(last && measures.empty())) continue;
        // The factory allocates the unit and the measure takes ownership of it.
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(part.amount)), part.unit(status), status);
    }
    const icu::Locale locale =
        localeIdentifier.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(localeIdentifier.c_str());
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_WIDE, status);
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    // The fallback shows the undivided total, such as "3665 s".
    if (U_FAILURE(status)) return std::to_string(seconds) + " s";
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace platform::locale
