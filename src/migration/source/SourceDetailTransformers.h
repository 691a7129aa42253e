#pragma once
// The value transformers the source picker's lists bind through: an item of
// a detail list (a source, a dated-backup record or nothing) becomes its
// icon name, name line, state line, ineligibility reason or state error
// text; and the transfer panes' names of network interfaces and symbols of
// connection families. One way only; they keep no state.

#include "migration/source/MigrationSourceSystem.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

// A detail list's item: nothing, a source, or a dated-backup record.
using SourceDetailItem = std::variant<std::monostate, SourceSystemPtr, platform::Value>;

// A text and whether it is drawn in the disabled-control colour.
struct SourceDetailText {
    std::string text;
    bool disabled = false;
    friend bool operator==(const SourceDetailText&, const SourceDetailText&) = default;
};

// How dates and counts are written, and what "now" is (tests give them).
// Unless told otherwise, in the locale the person chose, read at each use,
// and the process's time zone.
struct SourceDetailClock {
    std::function<platform::Date()> now = [] { return platform::Date::now(); };
    // Whether two moments fall on the same day of the calendar.
    std::function<bool(platform::Date, platform::Date)> sameDay;
    // A day in full style, without time ("Wednesday, 16 December 2026").
    std::function<std::string(platform::Date)> fullDate;
    // A time of day in full style, without the date.
    std::function<std::string(platform::Date)> fullTime;
    // The date in long style with the time in full style, relative ("today at ...").
    std::function<std::string(platform::Date)> longDateFullTime;
    // A count of systems in the locale's digits.
    std::function<std::string(std::int64_t)> number;
    SourceDetailClock();
    static SourceDetailClock current() { return {}; }
};

class SelectSourceDetailImageTransformer {
public:
    // The icon's name: the library folder's for a dated backup, the source's own otherwise.
    static std::optional<std::string> transformedValue(const SourceDetailItem& item);
};

class SelectSourceDetailDisplayNameTransformer {
public:
    static std::optional<SourceDetailText> transformedValue(const SourceDetailItem& item,
                                                            const SourceDetailClock& clock = SourceDetailClock::current());
};

class SelectSourceDetailDisplayStateTransformer {
public:
    static std::optional<SourceDetailText> transformedValue(const SourceDetailItem& item,
                                                            const SourceDetailClock& clock = SourceDetailClock::current());
};

class SelectSourceDetailIneligibilityDescriptionTransformer {
public:
    static std::optional<std::string> transformedValue(const SourceDetailItem& item);
};

class SelectSourceDetailStateErrorDescriptionTransformer {
public:
    static bool allowsReverseTransformation() { return false; }
    static std::string transformedValue(const platform::Value& code);
};

class MigrationValueTransformer {
public:
    // The localised name of a network interface type.
    static std::string transformForNetworkInterfaceWithType(std::int32_t type, bool isWAPI = false);
    // The symbol name of a connection family.
    static std::string symbolForConnectionFamilyWithType(std::uint64_t family);
};
