#pragma once
// The languages and the locale that the country pane's choice writes, from
// the device language and the chosen region, as the locale data gives them:
// the device language keeps its script ("zh-Hant" in Hong Kong, "sr-Latn" in
// Serbia), and the preferred languages follow the data's fallback chain
// ("en-GB", "en-001", "en"; "zh-Hant-HK", "zh-Hant", never the Simplified
// "zh"). Pure functions of their arguments and ICU's data; any thread.

#include <string>
#include <vector>

namespace intl {

// The language of a preferred language, with its script when that is not
// the language's usual one: "zh-Hant" of "zh-HK" or "zh-Hant-TW", "sr-Latn"
// of "sr-Latn-RS", "en" of "en-GB", "sr" of "sr-Cyrl". "en" for nothing
// readable.
std::string deviceLanguage(const std::string& preferredLanguage);

// The locale of the device language in a region: "zh_Hant_HK", "en_GB";
// the language's own locale for no region.
std::string localeIdentifierForRegion(const std::string& deviceLanguage, const std::string& region);

// The device language in the region, then each fallback of it in the locale
// data, up to but not including the root, as language identifiers (BCP 47).
std::vector<std::string> preferredLanguagesForRegion(const std::string& deviceLanguage, const std::string& region);

}  // namespace intl
