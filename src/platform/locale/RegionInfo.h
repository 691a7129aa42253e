#pragma once
// Regions (ISO 3166-1 alpha-2 country codes) as the locale service knows
// them, through ICU: the codes it lists, their display names in a locale, the
// regions that some available locale names and the likely region of a
// language.
//
// Every member may be called from any thread; the lists are built once.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::locale {

class RegionInfo {
public:
    // Every ISO country code the locale service lists, upper case.
    static const std::vector<std::string>& isoCountryCodes();

    // The set of regions that at least one available locale names ("fr_CA"
    // gives "CA"); a code outside it is no country of any locale.
    static const std::set<std::string>& regionsOfAvailableLocales();

    // The region's name in `localeIdentifier`; nothing when the locale
    // service has no name for the code (it would only repeat the code).
    static std::optional<std::string> displayName(const std::string& region, const std::string& localeIdentifier);

    // The region a language is most likely spoken in ("fr" gives "FR");
    // nothing when the language is unknown.
    static std::optional<std::string> likelyRegion(const std::string& language);

    // The language part of a language or locale identifier ("pt-BR" gives "pt").
    static std::string languageOf(const std::string& identifier);
    // The region part of a language or locale identifier; empty when none.
    static std::string regionOf(const std::string& identifier);
};

}  // namespace platform::locale
