#pragma once
// The rows of the country table: the suggested countries in suggestion
// order, one separator when there are two or more suggestions, then every
// country sorted by its name in the reading locale. A suggested country
// stands twice, once among the suggestions and once in the full list.
//
// Records are dictionaries: "ISO Country Code" and "Localized Name"; the
// separator is {"kKeyCountryIsSeparator": true}. Any thread.

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

class CountryList {
public:
    static constexpr const char* kCodeKey = "ISO Country Code";
    static constexpr const char* kNameKey = "Localized Name";
    static constexpr const char* kSeparatorKey = "kKeyCountryIsSeparator";

    // One record per code that has a name in `localeIdentifier`, in the
    // order of the codes; codes without a name are left out.
    static platform::Array recordsForCodes(const std::vector<std::string>& codes,
                                           const std::string& localeIdentifier);
    // The shown list for these suggestions.
    static platform::Array build(const std::vector<std::string>& suggestedCodes,
                                 const std::string& localeIdentifier);

    static bool isSeparator(const platform::Value& record);
    // The record's code; empty for the separator or anything else.
    static std::string codeOf(const platform::Value& record);
    static std::string nameOf(const platform::Value& record);
};
