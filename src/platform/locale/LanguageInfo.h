#pragma once
// The locale service's language facts, over ICU: the parts of an identifier,
// display names of languages, regions and variants in a display locale,
// identifiers with their region replaced, base languages, likely subtags,
// the available locales, and the process's current locale and preferred
// languages.
//
// Identifiers are taken in either spelling ("en-GB", "en_GB"); identifiers
// answered are BCP 47 ("en-GB", "zh-Hant-TW"). Every member is a pure
// function of its arguments (and ICU's data), except the process's locale,
// which the environment gives (LC_ALL, LC_MESSAGES, LANG) unless set.
// Any thread may call.

#include <string>
#include <vector>

namespace platform::locale {

class LanguageInfo {
public:
    static constexpr const char* kLocaleKey = "CorvaneLocale";

    static std::string languageCode(const std::string& identifier);
    static std::string scriptCode(const std::string& identifier);
    static std::string countryCode(const std::string& identifier);
    static std::string variantCode(const std::string& identifier);
    // The three-letter language code ("fra" for fr), empty when unknown.
    static std::string iso3LanguageCode(const std::string& identifier);

    // The language (with script, when the identifier has one): "en" of
    // "en-GB", "zh-Hant" of "zh-Hant-TW".
    static std::string baseLanguage(const std::string& identifier);
    // BCP 47 form, empty when ICU cannot read the identifier.
    static std::string languageTag(const std::string& identifier);
    // `identifier` with its region replaced by `region` ("en" + GB: "en-GB").
    static std::string identifierReplacingRegion(const std::string& identifier, const std::string& region);
    // The likely full form ("zh-TW" gives "zh-Hant-TW").
    static std::string maximized(const std::string& identifier);
    // The locale the locale data falls back to from `identifier`: the parent
    // the data names ("en-GB" to "en-001", "zh-Hant" to none, never the
    // Simplified "zh"), else the identifier without its last part ("en-001"
    // to "en", "zh-Hant-HK" to "zh-Hant"); empty at the root.
    static std::string parentLocale(const std::string& identifier);
    // Every language the interface can show (ICU's available locales without
    // a variant, BCP 47), in ICU's order.
    static std::vector<std::string> renderableLanguages();
    // Whether ICU has a locale of exactly this identifier.
    static bool isAvailableLocale(const std::string& identifier);

    // The name of the whole identifier ("British English" / "English (United
    // Kingdom)") in `displayLocale`; the identifier itself when ICU has none.
    static std::string displayName(const std::string& identifier, const std::string& displayLocale);
    // The name of a bare language, region or variant code.
    static std::string displayNameOfLanguage(const std::string& code, const std::string& displayLocale);
    static std::string displayNameOfRegion(const std::string& code, const std::string& displayLocale);
    static std::string displayNameOfVariant(const std::string& code, const std::string& displayLocale);

    // The process's current locale identifier ("en_US"), and the override a
    // run or test may set (empty goes back to the environment's).
    static std::string currentLocaleIdentifier();
    static void setCurrentLocaleIdentifier(std::string identifier);
    // The process's preferred languages (BCP 47), most preferred first.
    static std::vector<std::string> preferredLanguages();
};

}  // namespace platform::locale
