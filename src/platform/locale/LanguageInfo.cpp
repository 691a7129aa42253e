/*
 * Answers questions about locale identifiers by parsing them into ICU locales and turning the
 * results back into BCP 47 tags. Most members go through toLocale on the way in and languageTag on
 * the way out, so both spellings meet in one form. The process's locale is the mutable state kept
 * here, guarded by a mutex; when no override is set, it is looked up in preferences and then in
 * the environment at each call.
 */
#include "platform/locale/LanguageInfo.h"

#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform::locale {
namespace {

// Hyphens become underscores, ICU's own separator, before the identifier is put in canonical form.
icu::Locale toLocale(const std::string& identifier) {
    std::string name = identifier;
    std::replace(name.begin(), name.end(), '-', '_');
    return icu::Locale::createCanonical(name.c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct ProcessLocale {
    std::mutex mutex;
    std::string identifier;
};

// A function-local static is built on first use and its initialization is thread-safe, so callers
// need no set-up order.
ProcessLocale& processLocale() {
    static ProcessLocale state;
    return state;
}

// Takes the first variable that is set and not empty, in the order POSIX gives them precedence.
std::string environmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view text(value);
        // Cuts off the encoding and modifier: "de_DE.UTF-8" gives "de_DE", and "C.UTF-8" gives
        // "C", which the next test maps to "en_US". Without either mark find_first_of gives npos
        // and the whole text stays.
        text = text.substr(0, text.find_first_of(".@"));
        if (text == "C" || text == "POSIX") return "en_US";
        return std::string(text);
    }
    return "en_US";
}

}  // namespace

// This and the next three answer an empty string when the identifier lacks that part.
std::string LanguageInfo::languageCode(const std::string& identifier) { return toLocale(identifier).getLanguage(); }
std::string LanguageInfo::scriptCode(const std::string& identifier) { return toLocale(identifier).getScript(); }
std::string LanguageInfo::countryCode(const std::string& identifier) { return toLocale(identifier).getCountry(); }
std::string LanguageInfo::variantCode(const std::string& identifier) { return toLocale(identifier).getVariant(); }

std::string LanguageInfo::iso3LanguageCode(const std::string& identifier) {
    return toLocale(identifier).getISO3Language();
}

// Region and variant are dropped but the script is kept, since it can separate written forms, as
// in "zh-Hant" and "zh-Hans".
std::string LanguageInfo::baseLanguage(const std::string& identifier) {
    const icu::Locale locale = toLocale(identifier);
    std::string base = locale.getLanguage();
    if (base.empty()) return {};
    if (*locale.getScript()) base += std::string("-") + locale.getScript();
    return base;
}

std::string LanguageInfo::languageTag(const std::string& identifier) {
    if (identifier.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = toLocale(identifier).toLanguageTag<std::string>(status);
    // "und" is the BCP 47 tag for an undetermined language; it counts as no answer, so callers
    // need to test for empty only.
    if (U_FAILURE(status) || tag == "und") return {};
    return tag;
}

// Rebuilds from language and script, so a variant in the identifier is lost as well. An empty
// region gives the identifier without one: "en-GB" becomes "en".
std::string LanguageInfo::identifierReplacingRegion(const std::string& identifier, const std::string& region) {
    const std::string base = baseLanguage(identifier);
    if (base.empty()) return {};
    return languageTag(region.empty() ? base : base + "-" + region);
}

std::string LanguageInfo::maximized(const std::string& identifier) {
    icu::Locale locale = toLocale(identifier);
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    // When likely subtags cannot be added, the answer is the plain tag of the identifier as given.
    if (U_FAILURE(status)) return languageTag(identifier);
    return languageTag(locale.getName());
}

// Asks the locale's own resource bundle for a named parent first, and shortens the identifier when
// there is none. The order matters: plain shortening would take "zh_Hant" to "zh", a different
// script.
std::string LanguageInfo::parentLocale(const std::string& identifier) {
    const std::string name = toLocale(identifier).getName();
    if (name.empty() || name == "root") return {};
    std::string parent;
    UErrorCode status = U_ZERO_ERROR;
    // ures_openDirect opens exactly this bundle without falling back to another locale's, so a
    // parent found in it belongs to this locale. The deleter closes the bundle on every return.
    std::unique_ptr<UResourceBundle, decltype(&ures_close)> bundle(ures_openDirect(nullptr, name.c_str(), &status),
                                                                   &ures_close);
    int32_t length = 0;
    UErrorCode found = U_ZERO_ERROR;
    const UChar* named = U_SUCCESS(status) && bundle ? ures_getStringByKey(bundle.get(), "%%Parent", &length, &found)
                                                     : nullptr;
    if (named && U_SUCCESS(found)) {
        parent = utf8(icu::UnicodeString(named, length));
    } else {
        char truncated[ULOC_FULLNAME_CAPACITY] = {};
        status = U_ZERO_ERROR;
        // Drops the last part: "en_001" gives "en", and a bare language gives an empty text.
        uloc_getParent(name.c_str(), truncated, sizeof truncated, &status);
        if (U_SUCCESS(status)) parent = truncated;
    }
    // Root counts as no parent, so a caller walking up the chain can stop at the first empty
    // answer.
    if (parent.empty() || parent == "root") return {};
    return languageTag(parent);
}

std::vector<std::string> LanguageInfo::renderableLanguages() {
    std::vector<std::string> languages;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
        // Tags are made from ICU's names, and those that languageTag cannot express are left out
        // below.
        if (*locales[i].getVariant()) continue;
        std::string tag = languageTag(locales[i].getName());
        if (!tag.empty()) languages.push_back(std::move(tag));
    }
    return languages;
}

// Both sides are compared as ICU names, so "en-GB" and "en_GB" match the same entry. No parent is
// tried: a region ICU does not list is false even when its language is listed.
bool LanguageInfo::isAvailableLocale(const std::string& identifier) {
    const std::string wanted = toLocale(identifier).getName();
    if (wanted.empty()) return false;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i)
        if (wanted == locales[i].getName()) return true;
    return false;
}

std::string LanguageInfo::displayName(const std::string& identifier, const std::string& displayLocale) {
    icu::UnicodeString name;
    toLocale(identifier).getDisplayName(toLocale(displayLocale), name);
    return name.isEmpty() ? identifier : utf8(name);
}

// ICU hands back the code itself when it has no name for it; that is turned into an empty text so
// the caller can tell.
std::string LanguageInfo::displayNameOfLanguage(const std::string& code, const std::string& displayLocale) {
    if (code.empty()) return {};
    icu::UnicodeString name;
    toLocale(code).getDisplayLanguage(toLocale(displayLocale), name);
    const std::string text = utf8(name);
    return text == code ? std::string() : text;
}

std::string LanguageInfo::displayNameOfRegion(const std::string& code, const std::string& displayLocale) {
    if (code.empty()) return {};
    icu::UnicodeString name;
    // The code goes straight into the region slot beside an undetermined language; parsed as an
    // identifier, "DE" would be read as the language German.
    icu::Locale("und", code.c_str()).getDisplayCountry(toLocale(displayLocale), name);
    const std::string text = utf8(name);
    return text == code ? std::string() : text;
}

std::string LanguageInfo::displayNameOfVariant(const std::string& code, const std::string& displayLocale) {
    if (code.empty()) return {};
    icu::UnicodeString name;
    // Here the code fills the third slot, the variant, and the region is left empty.
    icu::Locale("und", "", code.c_str()).getDisplayVariant(toLocale(displayLocale), name);
    return utf8(name);
}

// Looks in order at the override, the current user's preference, the preference for any user and
// the environment. An empty stored value is passed over like an absent one.
std::string LanguageInfo::currentLocaleIdentifier() {
    auto& state = processLocale();
    {
        // The lock covers just the copy of the override and is released before preferences are
        // read, so a slow read does not hold up other threads.
        std::lock_guard lock(state.mutex);
        if (!state.identifier.empty()) return state.identifier;
    }
    // The locale the person chose: the user's, else the machine's, else the environment's.
    for (auto user : {PrefUser::Current, PrefUser::Any})
        if (auto chosen = Preferences(Preferences::kAnyApplication, user).stringValue(kLocaleKey);
            chosen && !chosen->empty())
            return *chosen;
    return environmentLocale();
}

void LanguageInfo::setCurrentLocaleIdentifier(std::string identifier) {
    auto& state = processLocale();
    std::lock_guard lock(state.mutex);
    // An empty identifier clears the override, and the next read goes to preferences first, then
    // to the environment.
    state.identifier = std::move(identifier);
}

std::vector<std::string> LanguageInfo::preferredLanguages() {
    std::vector<std::string> languages;
    for (const auto& language : StringTable::preferredLanguages()) {
        std::string tag = languageTag(language);
        // Duplicates are tested after conversion, so "en_GB" and "en-GB" give one entry, at the
        // place of the first. Entries that ICU cannot turn into a tag are dropped.
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
    }
    return languages;
}

}  // namespace platform::locale
