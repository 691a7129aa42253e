/*
 * Answers three questions about a locale from one property-list resource, with a lookup by
 * canonical identifier behind each of them. The two yes-or-no questions read a boolean of the
 * entry, and a missing entry or key means no. The language question falls back to the locale's own
 * tag when the entry yields nothing.
 */
#include "platform/locale/MultilingualLocaleData.h"

#include "platform/locale/LanguageInfo.h"
#include "platform/locale/LocaleIdentifier.h"
#include "platform/locale/ResourceFile.h"

#include <optional>

namespace platform::locale {
namespace {

// The resource is small and read at each question, so a run that points the
// resources elsewhere sees its own.
std::optional<Dictionary> entryFor(const std::string& localeIdentifier) {
    const Dictionary table = readResourceDictionary("intl/MultilingualLocales.plist");
    // The keys use ICU's spelling, so "en-IN" is canonicalized to "en_IN" before the search.
    auto it = table.find(canonicalLocaleIdentifier(localeIdentifier));
    if (it == table.end() || !it->second.dictionaryValue()) return std::nullopt;
    // Returned as a copy, because the table it sits in ends with this call.
    return *it->second.dictionaryValue();
}

bool flag(const std::string& localeIdentifier, const char* key) {
    const auto entry = entryFor(localeIdentifier);
    if (!entry) return false;
    auto it = entry->find(key);
    return it != entry->end() && it->second.boolValue().value_or(false);
}

}  // namespace

std::vector<std::string> MultilingualLocaleData::defaultLanguagesForMultilingualSetup(
    const std::string& localeIdentifier) {
    std::vector<std::string> languages;
    if (const auto entry = entryFor(localeIdentifier)) {
        if (auto it = entry->find("Languages"); it != entry->end() && it->second.arrayValue())
            for (const Value& language : *it->second.arrayValue())
                if (const std::string* text = language.stringValue()) languages.push_back(*text);
    }
    // Also reached when an entry exists but its list is absent, empty or holds no strings.
    if (languages.empty()) {
        const std::string own = LanguageInfo::languageTag(localeIdentifier);
        if (!own.empty()) languages.push_back(own);
    }
    return languages;
}

bool MultilingualLocaleData::requiresMultilingualSetup(const std::string& localeIdentifier) {
    return flag(localeIdentifier, "Multilingual");
}

bool MultilingualLocaleData::requiresInputSourceSelection(const std::string& localeIdentifier) {
    return flag(localeIdentifier, "InputSelection");
}

}  // namespace platform::locale
