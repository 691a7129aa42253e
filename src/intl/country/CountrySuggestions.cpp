/*
 * Passes a list of codes through three steps: aliases are replaced, codes outside the valid
 * regions dropped, and the remaining ones counted. Replacement has to come before the validity
 * test, because a code that is not a valid region itself may stand for one that is.
 */
#include "intl/country/CountrySuggestions.h"

#include <algorithm>
#include <map>

void CountrySuggestions::substituteAliases(Codes& codes, const platform::Value& aliases) {
    const platform::Dictionary* table = aliases.dictionaryValue();
    if (!table) return;
    std::size_t index = 0;
    while (index < codes.size()) {
        const auto entry = table->find(codes[index]);
        if (entry == table->end()) {
            ++index;
            continue;
        }
        Codes replacement;
        if (const std::string* one = entry->second.stringValue()) {
            replacement.push_back(*one);
        } else if (const platform::Array* many = entry->second.arrayValue()) {
            for (const platform::Value& code : *many)
                if (const std::string* text = code.stringValue()) replacement.push_back(*text);
        } else {
            ++index;  // an entry of another type replaces nothing
            continue;
        }
        codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(index));
        codes.insert(codes.begin() + static_cast<std::ptrdiff_t>(index), replacement.begin(), replacement.end());
        // Steps over what was inserted, so an alias that names itself can't loop. With A standing
        // for {X, Y}, the list {A, B} becomes {X, Y, B} and index goes from 0 to 2, at B. An empty
        // replacement adds 0, as the erase already moved the next code here.
        index += replacement.size();
    }
}

CountrySuggestions::Codes CountrySuggestions::eliminateAliasesOrInvalidCountryCodes(
    Codes codes, const platform::Value& aliases, const std::set<std::string>& validRegions) {
    substituteAliases(codes, aliases);
    Codes kept;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(kept),
                 [&](const std::string& code) { return validRegions.count(code) > 0; });
    return kept;
}

std::optional<CountrySuggestions::Codes> CountrySuggestions::mostFrequentCountries(
    const std::optional<Codes>& codes, const platform::Value& aliases, const std::set<std::string>& validRegions) {
    if (!codes) return std::nullopt;
    const Codes valid = eliminateAliasesOrInvalidCountryCodes(*codes, aliases, validRegions);
    if (valid.empty()) return std::nullopt;
    std::map<std::string, std::size_t> counts;
    std::size_t highest = 0;
    // For {FR, US, DE, US, FR} the highest count is 2, and the result is {FR, US}.
    for (const std::string& code : valid) highest = std::max(highest, ++counts[code]);
    Codes result;
    for (const std::string& code : valid) {
        if (counts[code] == highest && std::find(result.begin(), result.end(), code) == result.end())
            result.push_back(code);
    }
    return result;
}
