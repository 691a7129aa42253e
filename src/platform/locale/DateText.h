#pragma once
// A moment as a person of a locale reads it: the locale's own date and time
// styles (full, long, medium, short), in its calendar and the process's time
// zone; and whether two moments fall on the same day of that calendar. Any
// thread.

#include "platform/foundation/Date.h"

#include <string>

namespace platform::locale {

enum class DateTextStyle { None, Short, Medium, Long, Full };

// `date` with its date part in `dateStyle` and its time part in `timeStyle`
// (None leaves the part out); `relative` writes a near day as its word
// ("today", "yesterday"). In `localeIdentifier` (the default locale when
// empty); an ISO 8601 text when the locale cannot write it.
std::string dateText(Date date, DateTextStyle dateStyle, DateTextStyle timeStyle, bool relative = false,
                     const std::string& localeIdentifier = {});

// Whether `a` and `b` fall on the same day (era, year, month and day) of the
// locale's calendar in the process's time zone.
bool sameCalendarDay(Date a, Date b, const std::string& localeIdentifier = {});

}  // namespace platform::locale
