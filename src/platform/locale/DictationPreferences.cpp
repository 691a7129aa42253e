/*
 * Answers which dictation languages exist, which suit a locale and which the user chose. The
 * supported list is read again from the resource at each call, and the defaults are picked out of
 * it by comparing language tags. The user's choice goes through the preferences store and is not
 * checked against the supported list in either direction.
 */
#include "platform/locale/DictationPreferences.h"

#include "platform/locale/LanguageInfo.h"
#include "platform/locale/ResourceFile.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>

namespace platform::locale {

// A missing "Languages" key or one that is not an array gives an empty list, and entries that are
// not text are skipped.
std::vector<std::string> DictationPreferences::allLanguages() {
    std::vector<std::string> languages;
    const Dictionary resource = readResourceDictionary("intl/DictationLanguages.plist");
    if (auto it = resource.find("Languages"); it != resource.end() && it->second.arrayValue())
        for (const Value& entry : *it->second.arrayValue())
            if (const std::string* text = entry.stringValue()) languages.push_back(*text);
    return languages;
}

// Looks for the locale's exact tag first, then for the first supported entry of the same language.
// With "de-DE" and "de-CH" supported, "de_CH" gives "de-CH" and "de-AT" gives "de-DE".
std::optional<std::vector<std::string>> DictationPreferences::defaultLanguages(const std::string& localeIdentifier) {
    const std::string own = LanguageInfo::languageTag(localeIdentifier);
    const std::string language = LanguageInfo::languageCode(localeIdentifier);
    std::vector<std::string> result;
    const auto all = allLanguages();
    if (std::find(all.begin(), all.end(), own) != all.end()) result.push_back(own);
    if (result.empty())
        for (const auto& candidate : all)
            if (LanguageInfo::languageCode(candidate) == language) {
                // Stops at the first match, so the resource's order decides which region stands in
                // for one that is not listed.
                result.push_back(candidate);
                break;
            }
    if (result.empty()) return std::nullopt;
    return result;
}

// A stored array without any text gives an empty list, which is distinct from nothing stored.
std::optional<std::vector<std::string>> DictationPreferences::preferredLanguages() {
    const Preferences preferences(kDomain);
    auto stored = preferences.arrayValue(kPreferredKey);
    if (!stored) return std::nullopt;
    std::vector<std::string> languages;
    for (const Value& entry : *stored)
        if (const std::string* text = entry.stringValue()) languages.push_back(*text);
    return languages;
}

bool DictationPreferences::setPreferredLanguages(const std::vector<std::string>& languages) {
    Preferences preferences(kDomain);
    Array list(languages.begin(), languages.end());
    preferences.set(kPreferredKey, Value(std::move(list)));
    // The result is that of the synchronize call, which comes after the new value is set.
    return preferences.synchronize();
}

}  // namespace platform::locale
