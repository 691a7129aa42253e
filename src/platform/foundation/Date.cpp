/*
 * Converts between a stored microsecond count and clock times, floating-point seconds and ISO 8601
 * text. The factories for seconds and text both end in fromTimePoint, which pulls the result into
 * years 1 to 9999. Parsing moves one reader through the text, first the fields and then the zone,
 * and checks the calendar and clock ranges only once everything has been read.
 */
#include "platform/foundation/Date.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using namespace std::chrono;

constexpr Date::TimePoint kEarliest{sys_days{year{1} / January / 1}.time_since_epoch()};
// One microsecond before midnight of the following day, so the fraction of the last second still
// belongs to the span.
constexpr Date::TimePoint kLatest{(sys_days{year{9999} / December / 31} + days{1}).time_since_epoch() -
                                  Date::Duration{1}};

Date::TimePoint clamped(Date::TimePoint t) { return std::clamp(t, kEarliest, kLatest); }

// Reads the fields of an ISO 8601 text one after the other.
class ISO8601Reader {
public:
    explicit ISO8601Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // Exactly `count` decimal digits.
    std::optional<int> number(int count) {
        // The position never passes the end, so this subtraction cannot wrap. On any failure the
        // position stays where it was.
        if (text_.size() - pos_ < static_cast<std::size_t>(count)) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_ + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        pos_ += static_cast<std::size_t>(count);
        return value;
    }

    // The digits of a fraction of a second, as microseconds; digits past the
    // sixth are dropped.
    std::optional<Date::Duration> fraction() {
        std::int64_t micros = 0;
        int digits = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Digits past the sixth are still consumed, so that the zone can be read after them.
            if (digits < 6) micros = micros * 10 + (text_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" reads as 5 with one digit, and five
        // rounds make it 500000.
        for (int i = digits; i < 6; ++i) micros *= 10;
        return Date::Duration{micros};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The time zone designator: "Z", "+hh:mm", "+hhmm" or "+hh" (or "-"), or
// nothing, which reads as UTC. Answers the offset east of UTC.
std::optional<minutes> readZone(ISO8601Reader& in) {
    if (in.atEnd() || in.take('Z')) return minutes{0};
    // The sign is peeked at before take() moves past it, as it is needed again at the end.
    const char sign = in.peek();
    if (!in.take('+') && !in.take('-')) return std::nullopt;
    auto h = in.number(2);
    if (!h || *h > 23) return std::nullopt;
    int m = 0;
    // The minutes and the colon are each optional, but a colon must be followed by two digits, so
    // "+02:" is refused.
    if (!in.atEnd()) {
        in.take(':');
        auto mm = in.number(2);
        if (!mm || *mm > 59) return std::nullopt;
        m = *mm;
    }
    const minutes offset{*h * 60 + m};
    return sign == '-' ? -offset : offset;
}

}  // namespace

// floor rounds to the earlier microsecond before 1970 too, where a plain cast would round towards
// zero.
Date::Date(Clock::time_point t) : time_(floor<Duration>(t)) {}

Date Date::fromTimePoint(TimePoint t) {
    Date d;
    d.time_ = clamped(t);
    return d;
}

Date Date::fromUnixSeconds(double seconds) {
    // NaN has to be caught first: it compares false with both bounds, so the clamp would let it
    // through to llround, which has no meaningful result for it. It reads as the Unix epoch.
    if (std::isnan(seconds)) return Date();
    const double lo = duration<double>(kEarliest.time_since_epoch()).count();
    const double hi = duration<double>(kLatest.time_since_epoch()).count();
    // Clamping before the multiplication keeps infinities and huge values within what the 64-bit
    // count can hold. A double cannot represent the last microsecond of 9999 and rounds up to the
    // next second, which fromTimePoint pulls back.
    seconds = std::clamp(seconds, lo, hi);
    return fromTimePoint(TimePoint{Duration{std::llround(seconds * 1e6)}});
}

Date Date::fromReferenceSeconds(double seconds) {
    return fromUnixSeconds(seconds + static_cast<double>(kReferenceDateUnixSeconds));
}

std::optional<Date> Date::fromISO8601(std::string_view text) {
    ISO8601Reader in(text);
    auto y = in.number(4);
    if (!y) return std::nullopt;
    int mo = 1, d = 1, h = 0, mi = 0, s = 0;
    Duration fraction{0};
    // Each field is optional, but only after the one before it.
    if (in.take('-')) {
        auto v = in.number(2);
        if (!v) return std::nullopt;
        mo = *v;
        if (in.take('-')) {
            if (!(v = in.number(2))) return std::nullopt;
            d = *v;
            if (in.take('T')) {
                if (!(v = in.number(2))) return std::nullopt;
                h = *v;
                if (in.take(':')) {
                    if (!(v = in.number(2))) return std::nullopt;
                    mi = *v;
                    if (in.take(':')) {
                        if (!(v = in.number(2))) return std::nullopt;
                        s = *v;
                        if (in.take('.') || in.take(',')) {
                            auto f = in.fraction();
                            if (!f) return std::nullopt;
                            fraction = *f;
                        }
                    }
                }
            }
        }
    }
    // The zone is read wherever the fields stopped, so "2026Z" is accepted; anything left after it
    // makes the whole text invalid.
    auto zone = readZone(in);
    if (!zone || !in.atEnd()) return std::nullopt;

    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Year 0 can be read but lies before the span, so it is refused rather than clamped. ok()
    // rejects month 13 or 30 February, and a leap second written as 60 is refused too.
    if (*y < 1 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const TimePoint local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + fraction;
    // The offset is east of UTC, so it is subtracted: 2026-12-14T01:00+02:00 becomes
    // 2026-12-13T23:00Z. This can step past either end of the span, where fromTimePoint clamps it.
    return fromTimePoint(local - *zone);
}

Date::Clock::time_point Date::timePoint() const {
    // Both bounds are rounded inwards to whole microseconds, so converting back to the clock's own
    // unit cannot overflow.
    constexpr auto lo = ceil<Duration>(Clock::time_point::min());
    constexpr auto hi = floor<Duration>(Clock::time_point::max());
    return time_point_cast<Clock::duration>(std::clamp(time_, lo, hi));
}

double Date::unixSeconds() const { return duration<double>(time_.time_since_epoch()).count(); }

double Date::referenceSeconds() const {
    // The subtraction is done on integer counts before the conversion to double, so it loses no
    // precision.
    return duration<double>(time_.time_since_epoch() - seconds{kReferenceDateUnixSeconds}).count();
}

std::string Date::iso8601() const {
    // floor finds the midnight at or before the time, which keeps the time of day from being
    // negative: one microsecond before 1970 gives 1969-12-31 and 23:59:59.
    const auto day = floor<days>(time_);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(time_ - day)};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count());
}

}  // namespace platform
