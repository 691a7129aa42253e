/*
 * Turns a locale spelling into ICU's canonical name, answering an empty string for empty input or
 * a bogus locale.
 */
#include "platform/locale/LocaleIdentifier.h"

#include <unicode/locid.h>

namespace platform::locale {

std::string canonicalLocaleIdentifier(const std::string& identifier) {
    if (identifier.empty()) return {};
    const icu::Locale locale = icu::Locale::createCanonical(identifier.c_str());
    if (locale.isBogus()) return {};
    return locale.getName();
}

}  // namespace platform::locale
