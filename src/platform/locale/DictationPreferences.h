#pragma once
// The dictation preferences service: the dictation languages the system
// supports (a resource of ours, "intl/DictationLanguages.plist": an array of
// BCP 47 identifiers), the defaults for a locale, and the user's preferred
// dictation languages, kept in the user's preference domain
// "corvane.Dictation" under "PreferredDictationLanguages".
//
// Preferences are read and written through the preferences store of the
// process's current user; any thread may call.

#include <optional>
#include <string>
#include <vector>

namespace platform::locale {

class DictationPreferences {
public:
    static constexpr const char* kDomain = "corvane.Dictation";
    static constexpr const char* kPreferredKey = "PreferredDictationLanguages";

    // Every supported dictation language, in the resource's order.
    static std::vector<std::string> allLanguages();
    // The supported languages of the locale's language: the one of its
    // region first; nothing when the language has no dictation.
    static std::optional<std::vector<std::string>> defaultLanguages(const std::string& localeIdentifier);
    // The user's choice; nothing when none was stored.
    static std::optional<std::vector<std::string>> preferredLanguages();
    static bool setPreferredLanguages(const std::vector<std::string>& languages);
};

}  // namespace platform::locale
