#pragma once
// A grammatical inflection record: how the system addresses the person in
// languages whose grammar depends on it. The empty record (no identifier,
// gender not set) is the identity inflection: no particular form.
//
// Gender values: 0 not set, 1 masculine, 2 feminine, 3 neuter.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::locale {

struct GrammaticalInflection {
    enum Gender : std::int64_t { NotSet = 0, Masculine = 1, Feminine = 2, Neuter = 3 };

    // The preset's stable name ("masculine"); empty for the identity.
    std::string identifier;
    std::int64_t gender = NotSet;
    // The short localized description shown for the preset.
    std::string shortDescription;

    static GrammaticalInflection identity() { return {}; }
    bool isIdentity() const { return identifier.empty() && gender == NotSet; }

    // {"Identifier", "Gender"}: what is stored and handed on (the description
    // is a text of the person's language, not part of the choice).
    Value toValue() const;
    // Nothing for a value that is not such a dictionary, or whose gender is
    // outside 0 to 3 or identifier is not a short name.
    static std::optional<GrammaticalInflection> fromValue(const Value& value);

    bool operator==(const GrammaticalInflection& other) const {
        return identifier == other.identifier && gender == other.gender;
    }
};

}  // namespace platform::locale
