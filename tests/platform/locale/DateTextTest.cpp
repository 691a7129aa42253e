#include "platform/locale/DateText.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

using platform::Date;
using platform::locale::DateTextStyle;
using platform::locale::dateText;
using platform::locale::sameCalendarDay;

// A moment of December 2026 (or of another year) in the process's time zone.
Date localTime(int day, int hour, int minute = 0, int year = 2026) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return Date::fromUnixSeconds(static_cast<double>(std::mktime(&parts)));
}

// Each locale writes the day in its own words and order; a style left out
// leaves its part out.
TEST(DateText, DatesAndTimesInTheLocalesOwnStyles) {
    const Date noon = localTime(16, 12);
    struct Case {
        const char* locale;
        DateTextStyle date, time;
        std::string contains;
        std::string absent;
    };
    const Case cases[] = {
        {"en_US", DateTextStyle::Full, DateTextStyle::None, "Wednesday, December 16, 2026", "12:00"},
        {"de_DE", DateTextStyle::Full, DateTextStyle::None, "Mittwoch, 16. Dezember 2026", "12:00"},
        {"fr_FR", DateTextStyle::Long, DateTextStyle::None, "16 d\u00e9cembre 2026", "12:00"},
        {"en_GB", DateTextStyle::None, DateTextStyle::Full, "12:00:00", "2026"},
        {"de_DE", DateTextStyle::Long, DateTextStyle::Full, "12:00:00", "Mittwoch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string text = dateText(noon, c.date, c.time, false, c.locale);
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
    // A day far from today is written as a date even when relative words are asked for.
    const std::string relative =
        dateText(localTime(16, 12, 0, 2016), DateTextStyle::Long, DateTextStyle::None, true, "en_US");
    EXPECT_NE(relative.find("December 16, 2016"), std::string::npos) << relative;
}

TEST(DateText, TheSameDayRunsFromMidnightToMidnightOfTheLocalZone) {
    EXPECT_TRUE(sameCalendarDay(localTime(16, 0, 1), localTime(16, 23, 59), "en_US"));
    EXPECT_FALSE(sameCalendarDay(localTime(16, 0, 1), localTime(15, 23, 59), "en_US"));
    EXPECT_FALSE(sameCalendarDay(localTime(16, 12), localTime(17, 12), "de_DE"));
}

}  // namespace
