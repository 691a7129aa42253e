#pragma once
// The agent's side of the per-user setup record: the user's preference domain
// "corvane.Arvenel", exchanged with the program in the record's dictionary
// form (50 keys; false flags and absent values are left out, and three keys
// are always present).
//
// Storing a dictionary keeps the 43 stored keys: a flag becomes true or false
// (absent means false), the launch reason a number, and an object replaces
// the stored one only when the dictionary has it (an absent object leaves
// the stored value as it was). Values of the wrong type count as absent. The
// seven skip flags are never stored: the agent only carries them to the
// program, from its file under the root ("CarriedSkipFlags").

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/Preferences.h"

#include <string>
#include <vector>

namespace platform::services::useragent {

class PerUserRecord {
public:
    enum class Kind { String, Flag, Date, Array, Dictionary, Number };
    struct Field {
        const char* key;
        Kind kind;
        bool stored;        // kept in the preference domain
        bool alwaysInForm;  // in every dictionary form, even when 0 or false
    };

    // The 50 keys, in the order of the dictionary form.
    static const std::vector<Field>& fields();
    static bool isCarriedSkipFlag(std::string_view key);

    explicit PerUserRecord(Preferences domain) : domain_(std::move(domain)) {}

    // The stored record in dictionary form, with the carried skip flags added.
    Value dictionaryForm(const Dictionary& carriedSkipFlags) const;
    // Stores a dictionary form; false when it is not a dictionary or the
    // domain could not be written.
    bool store(const Value& dictionary, Error* error = nullptr);

private:
    static bool hasKind(const Value& value, Kind kind);

    Preferences domain_;
};

}  // namespace platform::services::useragent
