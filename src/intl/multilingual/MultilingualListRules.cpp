/*
 * Answers the editing questions of the lists and computes what the chooser offers, keeping no
 * state between calls. The Remove rules share validRow, which turns away -1 and indexes past the
 * end; moveRow alone edits its argument, and only after all its checks have passed. The chooser's
 * rules treat lists of identifiers as ordered sets, so the first source to name a language fixes
 * its place, and addLanguageGroups chains them into the two groups.
 */
#include "intl/multilingual/MultilingualListRules.h"

#include "platform/locale/LanguageInfo.h"

#include <algorithm>

namespace intl {
namespace {

// Gives empty text alike for a value that is no dictionary, a missing key and a member that is not
// text.
std::string member(const platform::Value& dictionary, const char* key) {
    const platform::Dictionary* values = dictionary.dictionaryValue();
    if (!values) return {};
    auto it = values->find(key);
    const std::string* text = it == values->end() ? nullptr : it->second.stringValue();
    return text ? *text : std::string();
}

bool validRow(long row, std::size_t count) { return row >= 0 && static_cast<std::size_t>(row) < count; }

using platform::locale::LanguageInfo;

bool holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// An ordered set: adds what it does not hold yet.
void addOnce(std::vector<std::string>& set, const std::string& item) {
    // Empty text means there was no identifier; a repeat keeps its first position.
    if (!item.empty() && !holds(set, item)) set.push_back(item);
}

void addAll(std::vector<std::string>& set, const std::vector<std::string>& items) {
    for (const auto& item : items) addOnce(set, item);
}

std::vector<std::string> without(const std::vector<std::string>& list, const std::vector<std::string>& removed) {
    std::vector<std::string> kept;
    for (const auto& item : list)
        if (!holds(removed, item)) kept.push_back(item);
    return kept;
}

}  // namespace

std::string languageIdentifierOf(const platform::Value& dictionary) { return member(dictionary, "languageIdentifier"); }
std::string localizedLabelOf(const platform::Value& dictionary) { return member(dictionary, "localizedLabel"); }

bool languageRemoveEnabled(const platform::Array& languages, long selectedRow, const std::string& firstPreferred) {
    if (languages.size() < 2 || !validRow(selectedRow, languages.size())) return false;
    // Compared as exact text: with "en-GB" first preferred, a row holding "en" can still be
    // removed.
    return languageIdentifierOf(languages[static_cast<std::size_t>(selectedRow)]) != firstPreferred;
}

// With two rows, row 1 could only be dropped at 1 or 2, and both leave it where it is.
bool languageDraggingEnabled(std::size_t count) { return count >= 3; }

bool canDragRow(long row, bool draggingEnabled) { return draggingEnabled && row > 0; }

bool moveRow(platform::Array& rows, long from, long dropRow, bool draggingEnabled) {
    const auto count = static_cast<long>(rows.size());
    // A drop row equal to the count is allowed and means below the last row.
    if (!canDragRow(from, draggingEnabled) || from >= count || dropRow <= 0 || dropRow > count) return false;
    platform::Value moved = rows[static_cast<std::size_t>(from)];
    rows.erase(rows.begin() + from);
    // Taking the row out shifts those below it up by one. In A B C D, moving row 1 to above row 3
    // inserts at 2 and gives A C B D; moving row 3 to above row 1 inserts at 1 and gives A D B C.
    const long target = dropRow > from ? dropRow - 1 : dropRow;
    rows.insert(rows.begin() + target, std::move(moved));
    return true;
}

bool dictationRemoveEnabled(std::size_t count, long selectedRow) {
    return count > 1 && validRow(selectedRow, count);
}

bool keyboardRemoveEnabled(std::size_t count, long selectedRow, bool selectedEnableCapable) {
    return count >= 2 && validRow(selectedRow, count) && selectedEnableCapable;
}

platform::Array offeredLanguages(const platform::Array& supported, const platform::Array& shown) {
    platform::Array offered;
    for (const auto& entry : supported) {
        const std::string identifier = languageIdentifierOf(entry);
        const bool present = std::any_of(shown.begin(), shown.end(), [&](const platform::Value& row) {
            return languageIdentifierOf(row) == identifier;
        });
        if (!present) offered.push_back(entry);
    }
    return offered;
}

std::vector<std::string> normalizeLanguageIdentifierList(const std::vector<std::string>& identifiers) {
    std::vector<std::string> normalized;
    // Spellings that share one tag, such as "en_GB" and "en-GB", collapse into one entry here.
    for (const auto& identifier : identifiers) addOnce(normalized, LanguageInfo::languageTag(identifier));
    return normalized;
}

std::vector<std::string> regionalVariantLanguages(const std::string& base, const std::vector<std::string>& renderable) {
    std::vector<std::string> variants;
    for (const auto& language : renderable)
        if (language != base && LanguageInfo::baseLanguage(language) == base) addOnce(variants, language);
    return variants;
}

std::vector<std::string> regionalVariantLanguagesForSystemLanguages(const std::vector<std::string>& systemLanguages,
                                                                    const std::vector<std::string>& renderable) {
    std::vector<std::string> bases;
    // "en-US" and "en-GB" both give "en", so the variants of English are gathered once.
    for (const auto& language : systemLanguages) addOnce(bases, LanguageInfo::baseLanguage(language));
    std::vector<std::string> variants;
    for (const auto& base : bases) addAll(variants, regionalVariantLanguages(base, renderable));
    return variants;
}

std::vector<std::string> filterLanguagesForRegion(const std::vector<std::string>& preferred,
                                                  const std::vector<std::string>& candidates) {
    std::vector<std::string> kept;
    // The match goes one way: "cy-GB" is kept when the candidates hold "cy", but "cy" is not kept
    // when they hold only "cy-GB".
    for (const auto& language : preferred)
        if (holds(candidates, language) || holds(candidates, LanguageInfo::baseLanguage(language))) addOnce(kept, language);
    return kept;
}

AddLanguageGroups addLanguageGroups(const AddLanguageFacts& facts) {
    // The table's languages, each followed by its base language.
    std::vector<std::string> current;
    // A table with "en-GB" holds back "en-GB" and "en", while "en-US" can still be offered.
    for (const auto& language : normalizeLanguageIdentifierList(facts.shown)) {
        addOnce(current, language);
        addOnce(current, LanguageInfo::baseLanguage(language));
    }
    const auto renderable = normalizeLanguageIdentifierList(facts.renderableByName);
    const auto systemLanguages = normalizeLanguageIdentifierList(facts.systemLanguages);

    // The region's languages count for the system group only if they match a system language or a
    // variant of one.
    std::vector<std::string> candidates = systemLanguages;
    addAll(candidates, regionalVariantLanguagesForSystemLanguages(systemLanguages, renderable));
    std::vector<std::string> system;
    if (!facts.region.empty())
        addAll(system, filterLanguagesForRegion(normalizeLanguageIdentifierList(facts.regionLanguages), candidates));
    // Order matters from here: region languages come first, then variants of the preferred
    // localisation, then the system languages, and a language named twice stays at its earlier
    // place.
    const std::string localization = LanguageInfo::languageTag(facts.firstLocalization);
    if (!localization.empty()) addAll(system, regionalVariantLanguages(LanguageInfo::baseLanguage(localization), renderable));
    addAll(system, systemLanguages);

    AddLanguageGroups groups;
    groups.system = without(system, current);
    // Taking out the system group keeps a language from being listed twice; the rest stay sorted
    // by name.
    groups.other = without(without(renderable, current), groups.system);
    return groups;
}

}  // namespace intl
