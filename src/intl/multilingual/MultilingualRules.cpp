/*
 * Works out language lists and display texts from values passed in. A dictation label is built in
 * layers: dictationLabel names the language, countryWithDialect supplies the region part, and
 * fillFormat puts the pieces into the caller's formats. Name lookups go through the function
 * pointers in DictationNames, so all three must be set before a label is asked for. The list
 * functions stand apart from this and share no state with it.
 */
#include "intl/multilingual/MultilingualRules.h"

#include "platform/locale/LanguageInfo.h"

#include <algorithm>

namespace intl {

using platform::locale::LanguageInfo;

std::vector<std::string> mergePreferredLanguage(const std::vector<std::string>& defaults,
                                                const std::optional<std::string>& preferred) {
    // With defaults en-US, fr-FR and preferred fr-CA, en-US is appended, then fr-FR matches on its
    // base and fr-CA goes in front: fr-CA, en-US. A second French default adds nothing, as fr-CA
    // is already there. A preferred language that shares no base with a default is left out.
    std::vector<std::string> result;
    auto add = [&](const std::string& language, bool front) {
        if (std::find(result.begin(), result.end(), language) != result.end()) return;
        if (front) result.insert(result.begin(), language);
        else result.push_back(language);
    };
    const std::string preferredBase = preferred ? LanguageInfo::baseLanguage(*preferred) : std::string();
    for (const auto& language : defaults) {
        if (preferred && !preferredBase.empty() && LanguageInfo::baseLanguage(language) == preferredBase)
            add(*preferred, true);
        else
            add(language, false);
    }
    return result;
}

namespace {
std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? separator : std::string()) + texts[i];
    return out;
}
}  // namespace

std::string summaryLines(const std::vector<std::string>& texts) { return joined(texts, "\n"); }

std::string analyticsList(const std::vector<std::string>& texts) { return joined(texts, ", "); }

std::string fillFormat(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // At the last character the comparison sees one character only, so a trailing percent sign
        // is copied as it is. Placeholders beyond the arguments vanish, surplus arguments are
        // ignored, and inserted text is not scanned again.
        if (format.compare(i, 2, "%@") == 0) {
            if (next < arguments.size()) out += arguments[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string countryWithDialect(const std::string& identifier, const std::string& displayLocale,
                               const DictationLabelTexts& texts, const DictationNames& names) {
    const std::string language = LanguageInfo::languageCode(identifier);
    const std::string country = LanguageInfo::countryCode(identifier);
    std::string region = names.region(country, displayLocale);
    // An identifier without a named region falls back to its variant, then to the language name.
    if (region.empty()) region = names.variant(LanguageInfo::variantCode(identifier), displayLocale);
    if (region.empty()) region = names.language(language, displayLocale);

    std::string dialect;
    std::string regionUsed = region;
    // For zh with HK the dialect is the name of yue and the short Hong Kong text replaces the
    // region name; other zh identifiers get the Mandarin text.
    if (language == "zh" && country == "HK") {
        dialect = names.language("yue", displayLocale);
        regionUsed = texts.hongKongShortName;
    } else if (language == "zh") {
        dialect = texts.mandarinDialect;
    } else if (language == "yue") {
        dialect = names.language("yue", displayLocale);
        if (country == "HK") regionUsed = texts.hongKongShortName;
    } else if (language == "wuu") {
        dialect = names.language("wuu", displayLocale);
    } else {
        return region;
    }
    if (dialect.empty()) return regionUsed;
    // Order matters: the dialect fills the first placeholder, the region the second.
    return fillFormat(texts.countryWithDialectFormat, {dialect, regionUsed});
}

std::string dictationLabel(const std::string& identifier, const std::string& workingLocale,
                           const std::string& displayLocale, const DictationLabelTexts& texts,
                           const DictationNames& names) {
    // yue and wuu are labelled as Chinese here, since countryWithDialect already names the
    // dialect.
    const bool chineseDialect = identifier.rfind("yue", 0) == 0 || identifier.rfind("wuu", 0) == 0;
    const std::string languageName =
        names.language(chineseDialect ? "zh" : LanguageInfo::languageCode(identifier), workingLocale);
    return fillFormat(texts.languageWithCountryFormat,
                      {languageName, countryWithDialect(identifier, displayLocale, texts, names)});
}

std::optional<std::vector<std::string>> checkedProximityLanguages(const platform::Value& received) {
    const platform::Array* list = received.arrayValue();
    // A list of 64 entries passes, one of 65 does not.
    if (!list || list->size() > kMaximumProximityLanguages) return std::nullopt;
    std::vector<std::string> languages;
    for (const platform::Value& entry : *list) {
        const std::string* text = entry.stringValue();
        // One bad entry rejects the whole list, so callers never get a partial one. An empty list
        // passes and gives an empty result, which differs from nothing.
        if (!text || text->empty() || text->size() > 64 || LanguageInfo::languageTag(*text).empty())
            return std::nullopt;
        languages.push_back(*text);
    }
    return languages;
}

}  // namespace intl
