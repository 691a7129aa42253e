#pragma once
// A point in time, as property lists and preferences carry it.
//
// A date holds microseconds since 1970 and always lies between
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the span an XML property list
// can write; values from outside are pulled to the nearer end. (The system
// clock's own nanosecond count would end in 2262, before dates files carry,
// such as the far-future placeholder 4001-01-01.)

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Date {
public:
    using Clock = std::chrono::system_clock;
    using Duration = std::chrono::microseconds;
    using TimePoint = std::chrono::time_point<Clock, Duration>;

    // The Unix epoch, 1970-01-01T00:00:00Z.
    Date() = default;
    explicit Date(Clock::time_point t);
    static Date fromTimePoint(TimePoint t);

    static Date now() { return Date(Clock::now()); }
    static Date fromUnixSeconds(double seconds);
    // Seconds since 2001-01-01T00:00:00Z, the epoch of binary property lists.
    static Date fromReferenceSeconds(double seconds);
    // "2026-12-14T17:56:01Z" and the other ISO 8601 forms XML property lists use:
    // the date alone or cut after any field ("2026", "2026-12", "2026-12-14T17"),
    // fractions of a second, "Z" or a "+hh:mm" offset. Answers nothing for
    // anything else, an impossible calendar date included.
    static std::optional<Date> fromISO8601(std::string_view text);

    // The system clock's time point, pulled into the span it can hold.
    Clock::time_point timePoint() const;
    TimePoint exactTimePoint() const { return time_; }
    double unixSeconds() const;
    double referenceSeconds() const;
    // Always UTC, whole seconds (rounded down), as XML property lists write it.
    std::string iso8601() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;

    // Seconds from the Unix epoch to the reference date 2001-01-01T00:00:00Z.
    static constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

private:
    TimePoint time_{};
};

}  // namespace platform
