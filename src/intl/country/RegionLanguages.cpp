/*
 * Turns a preferred language and a region into the strings a region choice stores. deviceLanguage
 * cuts a language down to its code, plus the script where that differs from the default. Its
 * result is meant as input to the other two functions, which join it to a region and then walk up
 * the locale data's parents.
 */
#include "intl/country/RegionLanguages.h"

#include "platform/locale/LanguageInfo.h"
#include "platform/locale/LocaleIdentifier.h"

#include <algorithm>

namespace intl {
namespace {

using platform::locale::LanguageInfo;

// The script the locale data expects for `identifier` ("Hant" for "zh-HK").
std::string likelyScript(const std::string& identifier) {
    return LanguageInfo::scriptCode(LanguageInfo::maximized(identifier));
}

}  // namespace

std::string deviceLanguage(const std::string& preferredLanguage) {
    const std::string locale = platform::locale::canonicalLocaleIdentifier(preferredLanguage);
    const std::string language = locale.empty() ? std::string() : LanguageInfo::languageCode(locale);
    if (language.empty()) return "en";
    std::string script = LanguageInfo::scriptCode(locale);
    if (script.empty()) script = likelyScript(locale);
    // For "zh-HK" the script is filled in as Hant while bare "zh" expects Hans, so the answer is
    // "zh-Hant"; for "en-GB" both are Latn and the answer is "en".
    if (script.empty() || script == likelyScript(language)) return language;
    return language + "-" + script;
}

std::string localeIdentifierForRegion(const std::string& deviceLanguage, const std::string& region) {
    return platform::locale::canonicalLocaleIdentifier(region.empty() ? deviceLanguage : deviceLanguage + "_" + region);
}

std::vector<std::string> preferredLanguagesForRegion(const std::string& deviceLanguage, const std::string& region) {
    std::vector<std::string> languages;
    std::string locale = localeIdentifierForRegion(deviceLanguage, region);
    // The chain is short (three at most in the data); the bound only guards
    // against data that loops.
    for (int step = 0; step < 8 && !locale.empty(); ++step) {
        std::string tag = LanguageInfo::languageTag(locale);
        // Different locales on the chain can give the same tag, so only its first, most specific
        // place is kept.
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
        locale = LanguageInfo::parentLocale(locale);
    }
    return languages;
}

}  // namespace intl
