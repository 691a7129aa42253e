/*
 * Asks ICU to parse preferred languages and locale identifiers, and hands back just the language
 * or the region part.
 */
#include "platform/locale/LocaleRegion.h"

#include "platform/foundation/StringTable.h"

#include <unicode/locid.h>

namespace platform::locale {

std::string deviceLanguageCode() {
    for (const std::string& language : StringTable::preferredLanguages()) {
        const icu::Locale locale = icu::Locale::createCanonical(language.c_str());
        // An entry without a language part is passed over, so the next preferred language gets its
        // turn before the "en" fallback.
        if (!locale.isBogus() && locale.getLanguage()[0] != '\0') return locale.getLanguage();
    }
    return "en";
}

std::optional<std::string> regionCodeOfLocaleIdentifier(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    const icu::Locale locale = icu::Locale::createCanonical(identifier.c_str());
    if (locale.isBogus() || locale.getCountry()[0] == '\0') return std::nullopt;
    return std::string(locale.getCountry());
}

}  // namespace platform::locale
