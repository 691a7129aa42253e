#include "intl/country/RegionLanguages.h"

#include "platform/locale/LanguageInfo.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <algorithm>
#include <memory>

namespace intl {
namespace {

using platform::locale::LanguageInfo;

icu::Locale localeOf(std::string identifier) {
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    return icu::Locale::createCanonical(identifier.c_str());
}

std::string likelyScript(const icu::Locale& locale) {
    icu::Locale maximized = locale;
    UErrorCode status = U_ZERO_ERROR;
    maximized.addLikelySubtags(status);
    return U_SUCCESS(status) ? maximized.getScript() : std::string();
}

// The locale the data falls back to from `identifier`: its explicit parent
// when it names one ("en_GB" to "en_001"), else the identifier without its
// last part; "root" or empty at the end.
std::string parentOf(const std::string& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UResourceBundle, decltype(&ures_close)> bundle(ures_openDirect(nullptr, identifier.c_str(), &status),
                                                                   &ures_close);
    if (U_SUCCESS(status) && bundle) {
        int32_t length = 0;
        UErrorCode found = U_ZERO_ERROR;
        const UChar* parent = ures_getStringByKey(bundle.get(), "%%Parent", &length, &found);
        if (U_SUCCESS(found)) {
            std::string text;
            icu::UnicodeString(parent, length).toUTF8String(text);
            return text;
        }
    }
    char parent[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getParent(identifier.c_str(), parent, sizeof parent, &status);
    return U_SUCCESS(status) ? std::string(parent) : std::string();
}

}  // namespace

std::string deviceLanguage(const std::string& preferredLanguage) {
    const icu::Locale locale = localeOf(preferredLanguage);
    const std::string language = locale.isBogus() ? std::string() : locale.getLanguage();
    if (language.empty()) return "en";
    const std::string script = *locale.getScript() ? std::string(locale.getScript()) : likelyScript(locale);
    if (script.empty() || script == likelyScript(icu::Locale(language.c_str()))) return language;
    return language + "-" + script;
}

std::string localeIdentifierForRegion(const std::string& deviceLanguage, const std::string& region) {
    return localeOf(region.empty() ? deviceLanguage : deviceLanguage + "_" + region).getName();
}

std::vector<std::string> preferredLanguagesForRegion(const std::string& deviceLanguage, const std::string& region) {
    std::vector<std::string> languages;
    std::string locale = localeIdentifierForRegion(deviceLanguage, region);
    // The chain is short (three at most in the data); the bound only guards
    // against data that loops.
    for (int step = 0; step < 8 && !locale.empty() && locale != "root"; ++step) {
        std::string tag = LanguageInfo::languageTag(locale);
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
        locale = parentOf(locale);
    }
    return languages;
}

}  // namespace intl
