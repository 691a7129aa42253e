/*
 * Answers questions about regions from ICU's locale data. The two lists are built on first use,
 * kept in function statics and returned by reference, so later calls cost nothing. The other
 * members parse their argument afresh through one helper that accepts both '-' and '_' as
 * separators.
 */
#include "platform/locale/RegionInfo.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace platform::locale {

namespace {

std::string upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

icu::Locale localeOf(const std::string& identifier) {
    std::string id = identifier;
    std::replace(id.begin(), id.end(), '-', '_');
    return icu::Locale::createCanonical(id.c_str());
}

}  // namespace

const std::vector<std::string>& RegionInfo::isoCountryCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        // ICU's array has no count and ends with a null pointer.
        for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) list.emplace_back(*code);
        return list;
    }();
    return codes;
}

const std::set<std::string>& RegionInfo::regionsOfAvailableLocales() {
    static const std::set<std::string> regions = [] {
        std::set<std::string> set;
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            const std::string country = locales[i].getCountry();
            // Locales such as "fr" name no region and are skipped; "en_CA" and "fr_CA" leave a
            // single "CA" in the set.
            if (!country.empty()) set.insert(upper(country));
        }
        return set;
    }();
    return regions;
}

std::optional<std::string> RegionInfo::displayName(const std::string& region, const std::string& localeIdentifier) {
    if (region.empty()) return std::nullopt;
    // A locale with an empty language and only a region is how ICU is asked for a country's name.
    const icu::Locale place("", region.c_str());
    icu::UnicodeString name;
    place.getDisplayCountry(localeOf(localeIdentifier), name);
    std::string text;
    name.toUTF8String(text);
    if (text.empty() || text == region) return std::nullopt;
    return text;
}

std::optional<std::string> RegionInfo::likelyRegion(const std::string& language) {
    if (language.empty()) return std::nullopt;
    icu::Locale locale = localeOf(language);
    UErrorCode status = U_ZERO_ERROR;
    // Fills in the missing parts, so "fr" becomes "fr_Latn_FR"; a region already present in the
    // identifier is kept.
    locale.addLikelySubtags(status);
    if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
    const std::string country = locale.getCountry();
    if (country.empty()) return std::nullopt;
    return country;
}

// ICU returns a pointer into the temporary locale, so the text has to be copied into the string
// before the statement ends.
std::string RegionInfo::languageOf(const std::string& identifier) { return localeOf(identifier).getLanguage(); }

std::string RegionInfo::regionOf(const std::string& identifier) { return localeOf(identifier).getCountry(); }

}  // namespace platform::locale
