/*
 * Checks Date as a point in time that is read from and written as ISO 8601 text and converted to
 * seconds since 1970 or 2001. Parsing accepts shortened forms, fractions and offsets, but writing
 * always gives whole seconds in UTC. Values outside the years 1 to 9999 are held at the nearest
 * end, so each date has a written form.
 */
#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

TEST(Date, EpochsAndSeconds) {
    EXPECT_EQ(Date().iso8601(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromReferenceSeconds(0).iso8601(), "2001-01-01T00:00:00Z");
    // The two epochs lie 11323 days apart, and 11323 times 86400 is 978307200 seconds.
    EXPECT_DOUBLE_EQ(Date::fromReferenceSeconds(0).unixSeconds(), 978307200.0);
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(978307200.5).referenceSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(-1.25).unixSeconds(), -1.25);
    // Not a number has no place in time, so it becomes the default date, the start of 1970.
    EXPECT_EQ(Date::fromUnixSeconds(std::nan("")), Date());
}

TEST(Date, WritesWholeSecondsRoundedDown) {
    EXPECT_EQ(Date::fromUnixSeconds(1797270961.999).iso8601(), "2026-12-14T17:56:01Z");
    // Before 1970 rounding down is away from zero.
    EXPECT_EQ(Date::fromUnixSeconds(-0.5).iso8601(), "1969-12-31T23:59:59Z");
}

TEST(Date, ReadsTheFormsOfXMLPropertyLists) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The left text is parsed and written back as the right one. An offset is subtracted to reach
    // UTC: 17:56 at +01:00 is 16:56, and at -0230 it is 20:26. With -02, 23:00 on 31 December
    // moves into the next year.
    const Case cases[] = {
        {"2026-12-14T17:56:01Z", "2026-12-14T17:56:01Z"},
        {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"4001-01-01T00:00:00Z", "4001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        // Cut after any field.
        {"2026Z", "2026-01-01T00:00:00Z"},
        {"2026-12Z", "2026-12-01T00:00:00Z"},
        {"2026-12-14Z", "2026-12-14T00:00:00Z"},
        {"2026-12-14T17Z", "2026-12-14T17:00:00Z"},
        {"2026-12-14T17:56Z", "2026-12-14T17:56:00Z"},
        {"2026-12-14", "2026-12-14T00:00:00Z"},
        // Fractions and offsets.
        {"2026-12-14T17:56:01.75Z", "2026-12-14T17:56:01Z"},
        {"2026-12-14T17:56:01+01:00", "2026-12-14T16:56:01Z"},
        {"2026-12-14T17:56:01-0230", "2026-12-14T20:26:01Z"},
        {"2026-12-31T23:00:00-02", "2027-01-01T01:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = Date::fromISO8601(c.text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->iso8601(), c.written);
    }
    // The written form drops fractions, so only the seconds can show that parsing kept the
    // quarter.
    EXPECT_DOUBLE_EQ(Date::fromISO8601("2001-01-01T00:00:00.25Z")->referenceSeconds(), 0.25);
}

TEST(Date, RefusesWhatIsNotADate) {
    // Fields are checked against the calendar: 2025 is no leap year and April has 30 days. Hour 24
    // and second 60 are refused, not carried over, and white space around the text is not trimmed.
    const char* cases[] = {
        "",
        "Z",
        "26-12-14T17:56:01Z",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2025-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-12-14T24:00:00Z",
        "2026-12-14T17:60:00Z",
        "2026-12-14T17:56:60Z",
        "0000-01-01T00:00:00Z",
        "2026-12-14 17:56:01Z",
        "2026-12-14T17:56:01ZZ",
        "2026-12-14T17:56:01.Z",
        "2026-12-14T17:56:01+25:00",
        "2026-1-14T17:56:01Z",
        " 2026-12-14T17:56:01Z",
        "2026-12-14T17:56:01Z ",
        "yesterday",
    };
    for (const char* text : cases) EXPECT_FALSE(Date::fromISO8601(text).has_value()) << text;
}

TEST(Date, StaysWithinTheYearsAPropertyListCanWrite) {
    EXPECT_EQ(Date::fromUnixSeconds(1e300).iso8601(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date::fromUnixSeconds(-std::numeric_limits<double>::infinity()).iso8601(), "0001-01-01T00:00:00Z");
    // One hour east of UTC, this midnight falls in the year 0, so it is held at the earliest date.
    EXPECT_EQ(Date::fromISO8601("0001-01-01T00:00:00+01:00")->iso8601(), "0001-01-01T00:00:00Z");
    // A date past the system clock's span still converts to a time point.
    const auto far = *Date::fromISO8601("4001-01-01T00:00:00Z");
    // The conversion must stop near the clock's maximum, because an overflow would wrap to a time
    // in the past.
    EXPECT_GT(far.timePoint(), Date::Clock::time_point::max() - std::chrono::seconds(1));
    EXPECT_LT(Date::fromUnixSeconds(0), far);
}

TEST(Date, KeepsTheSystemClockToTheMicrosecond) {
    // The clock may tick finer than a microsecond. Cutting that part off first leaves only what
    // Date has to give back exactly.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(Date::Clock::now());
    EXPECT_EQ(Date(now).timePoint(), now);
}

}  // namespace
}  // namespace platform
