/*
 * Reads the preset inflections from a resource table and keeps the user's chosen one in
 * preferences. Presets are looked up for one language at a time, and whether the user may choose
 * at all follows from that lookup being non-empty. Nothing is cached here: the table is read again
 * for each lookup. Both the table and the stored choice are decoded by
 * GrammaticalInflection::fromValue, so the same validity rules hold for them.
 */
#include "platform/locale/InflectionService.h"

#include "platform/foundation/StringTable.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/prefs/Preferences.h"

namespace platform::locale {
namespace {

// The exact key wins; otherwise all but the first part is dropped in one step, so "zh-Hant-TW"
// tries "zh" next and not "zh-Hant".
const Value* entryFor(const Value& table, const std::string& language) {
    if (const Value* exact = table.find(language)) return exact;
    const auto cut = language.find_first_of("-_");
    return cut == std::string::npos ? nullptr : table.find(language.substr(0, cut));
}

}  // namespace

std::filesystem::path InflectionService::presetsFilePath() {
    return StringTable::resourceRoot() / "inflection" / "presets.plist";
}

std::vector<GrammaticalInflection> InflectionService::presetInflections(const std::string& language) const {
    std::vector<GrammaticalInflection> presets;
    auto table = fs::readPropertyListFile(presetsFilePath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!table || !table->isDictionary()) return presets;
    const Value* entry = entryFor(*table, language);
    if (!entry || !entry->isArray()) return presets;
    for (const Value& item : *entry->arrayValue()) {
        auto inflection = GrammaticalInflection::fromValue(item);
        // An identity entry is no particular form, so it is left out; were it kept, a language
        // with that entry alone would count as offering a choice.
        if (!inflection || inflection->isIdentity()) continue;
        // fromValue does not read the description, so it is taken from the table entry here.
        if (const Value* text = item.find("Description"); text && text->stringValue())
            inflection->shortDescription = *text->stringValue();
        presets.push_back(std::move(*inflection));
    }
    return presets;
}

// Later preferred languages are not tried when the first has no presets.
std::vector<GrammaticalInflection> InflectionService::presetInflections() const {
    const auto languages = StringTable::preferredLanguages();
    return languages.empty() ? std::vector<GrammaticalInflection>{} : presetInflections(languages.front());
}

bool InflectionService::userMayChooseInflection() const { return !presetInflections().empty(); }

GrammaticalInflection InflectionService::globalUserInflection() const {
    Preferences preferences(kPreferenceDomain);
    auto stored = preferences.value(kGlobalInflectionKey);
    if (!stored) return GrammaticalInflection::identity();
    // A stored value that fails validation counts as the identity, just like an absent one.
    return GrammaticalInflection::fromValue(*stored).value_or(GrammaticalInflection::identity());
}

bool InflectionService::setGlobalUserInflection(const GrammaticalInflection& inflection) const {
    Preferences preferences(kPreferenceDomain);
    // Storing the identity as an absent key leaves the preference as it is before any choice was
    // made.
    if (inflection.isIdentity())
        preferences.remove(kGlobalInflectionKey);
    else
        preferences.set(kGlobalInflectionKey, inflection.toValue());
    return preferences.synchronize();
}

}  // namespace platform::locale
