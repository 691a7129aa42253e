#pragma once
// The pure rules that turn the raw country codes of a source (the firmware
// override, the language chooser's guesses, the codes the Wi-Fi networks
// advertise) into suggestions: aliases replaced, codes of no available
// locale dropped, and the most frequent codes kept.
//
// No state; any thread.

#include "platform/foundation/Value.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

class CountrySuggestions {
public:
    using Codes = std::vector<std::string>;

    // Replaces, in place, each code that has an entry in `aliases` (the
    // "countryAlias" dictionary: a code to one code or a list of codes; an
    // empty list removes the code). Inserted codes are not looked up again;
    // every later code of the list still is.
    static void substituteAliases(Codes& codes, const platform::Value& aliases);

    // The codes, aliases replaced, that are in `validRegions`, in order and
    // with their repeats (so they can be counted).
    static Codes eliminateAliasesOrInvalidCountryCodes(Codes codes, const platform::Value& aliases,
                                                       const std::set<std::string>& validRegions);

    // Nothing for no list or when no valid code is left; otherwise every code
    // whose count is the highest, each once, in the order the codes first
    // appear in the list.
    static std::optional<Codes> mostFrequentCountries(const std::optional<Codes>& codes,
                                                      const platform::Value& aliases,
                                                      const std::set<std::string>& validRegions);
};
