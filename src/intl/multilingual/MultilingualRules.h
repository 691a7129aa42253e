#pragma once
// The decisions of the multilingual model that need no service: which
// languages are proposed, how lists are joined for the summary and for
// analytics, how a dictation language is labelled, and which languages a
// nearby device may hand over. Pure functions; any thread.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace intl {

// The defaults of a locale with the person's preferred language put first in
// place of the default of the same base language; a default of another
// base language follows in order; repeats collapse.
std::vector<std::string> mergePreferredLanguage(const std::vector<std::string>& defaults,
                                                const std::optional<std::string>& preferred);

// Lines of a summary item: the texts joined by line breaks, no break after
// the last.
std::string summaryLines(const std::vector<std::string>& texts);
// An analytics copy of a list: joined by ", ".
std::string analyticsList(const std::vector<std::string>& texts);

// The texts a dictation label is made of.
struct DictationLabelTexts {
    // "LanguageWithCountryGroupFormat", "CountryWithDialectGroupFormat",
    // "LanguageForHongKongShortCountryName", "LanguageForMandarinDialect".
    std::string languageWithCountryFormat;
    std::string countryWithDialectFormat;
    std::string hongKongShortName;
    std::string mandarinDialect;
};
// Display names in the display locale, as the locale service gives them.
struct DictationNames {
    std::string (*language)(const std::string& code, const std::string& displayLocale);
    std::string (*region)(const std::string& code, const std::string& displayLocale);
    std::string (*variant)(const std::string& code, const std::string& displayLocale);
};

// The region text of a dictation label with its dialect (zh, yue, wuu).
std::string countryWithDialect(const std::string& identifier, const std::string& displayLocale,
                               const DictationLabelTexts& texts, const DictationNames& names);
// "Language (Region – Dialect)" for a dictation identifier.
std::string dictationLabel(const std::string& identifier, const std::string& workingLocale,
                           const std::string& displayLocale, const DictationLabelTexts& texts,
                           const DictationNames& names);

// Fills each "%@" of a format in turn.
std::string fillFormat(const std::string& format, const std::vector<std::string>& arguments);

// The most languages a nearby device may hand over.
inline constexpr std::size_t kMaximumProximityLanguages = 64;
// The languages a nearby device handed over, when they are a list of
// language identifiers of usable size: nothing otherwise (not a list, an
// entry that is not an identifier, too many).
std::optional<std::vector<std::string>> checkedProximityLanguages(const platform::Value& received);

}  // namespace intl
