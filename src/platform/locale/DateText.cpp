/*
 * Writes a moment through an ICU date format and compares two moments through ICU calendars. Both
 * take the locale by the same rule, an empty identifier meaning ICU's default, and both convert
 * the date to ICU's milliseconds first. Formats and calendars are made afresh for each call, so
 * calls share no formatter state here.
 */
#include "platform/locale/DateText.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace platform::locale {
namespace {

icu::Locale localeFor(const std::string& identifier) {
    return identifier.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(identifier.c_str());
}

// Maps a style to ICU's constant, with the relative flag joined on as a bit.
icu::DateFormat::EStyle styleOf(DateTextStyle style, bool relative) {
    int out = icu::DateFormat::kNone;
    switch (style) {
        // Returns at once because ICU's kNone is -1, with every bit already set, so it cannot
        // carry the relative flag.
        case DateTextStyle::None: return icu::DateFormat::kNone;
        case DateTextStyle::Short: out = icu::DateFormat::kShort; break;
        case DateTextStyle::Medium: out = icu::DateFormat::kMedium; break;
        case DateTextStyle::Long: out = icu::DateFormat::kLong; break;
        case DateTextStyle::Full: out = icu::DateFormat::kFull; break;
    }
    if (relative) out |= icu::DateFormat::kRelative;
    return static_cast<icu::DateFormat::EStyle>(out);
}

// ICU counts time in milliseconds since the Unix epoch, as a double, so fractions of a second
// survive.
UDate udate(Date date) { return date.unixSeconds() * 1000.0; }

}  // namespace

std::string dateText(Date date, DateTextStyle dateStyle, DateTextStyle timeStyle, bool relative,
                     const std::string& localeIdentifier) {
    const icu::Locale locale = localeFor(localeIdentifier);
    // A relative style names a day: it applies to the date part only.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        styleOf(dateStyle, relative && dateStyle != DateTextStyle::None), styleOf(timeStyle, false), locale));
    // ICU gives a null format when it cannot make one, and a bogus locale when it cannot read the
    // identifier; either way the caller still gets a readable date.
    if (!format || locale.isBogus()) return date.iso8601();
    icu::UnicodeString text;
    format->format(udate(date), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Any ICU failure answers false, the same as two different days.
bool sameCalendarDay(Date a, Date b, const std::string& localeIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> first(icu::Calendar::createInstance(localeFor(localeIdentifier), status));
    // Cloning gives both moments the same calendar system and time zone, so their fields can be
    // compared directly.
    std::unique_ptr<icu::Calendar> second(first ? first->clone() : nullptr);
    if (U_FAILURE(status) || !first || !second) return false;
    first->setTime(udate(a), status);
    second->setTime(udate(b), status);
    if (U_FAILURE(status)) return false;
    // The era is compared too because in some calendars, such as the Japanese one, year numbers
    // start again with each era.
    for (UCalendarDateFields field : {UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_DATE}) {
        const int32_t x = first->get(field, status);
        const int32_t y = second->get(field, status);
        if (U_FAILURE(status) || x != y) return false;
    }
    return true;
}

}  // namespace platform::locale
