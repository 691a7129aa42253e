/*
 * Answers questions about the available input sources and keeps the user's enabled and selected
 * ones in preferences. Lookups walk the catalogue's list, and the first of them triggers its
 * reading. Changes follow one path: check the source against the catalogue, read the current
 * state, adjust it and write both keys through store(). enabledIdentifiers(), selectedIdentifier()
 * and store() each lock mutex_ themselves, and it is not recursive, so a member that calls them
 * must not hold it.
 */
#include "platform/inputsources/InputSourceService.h"

#include "platform/foundation/StringTable.h"
#include "platform/inputsources/PlistMembers.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>
#include <cctype>

namespace platform::inputsources {
namespace {

using namespace plistmembers;
using platform::locale::LanguageInfo;

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

InputSourceService::InputSourceService(std::filesystem::path layoutsDatabase, bool gestureHandwriting)
    : catalogue_(std::make_shared<InputSourceCatalogue>(std::move(layoutsDatabase),
                                                        StringTable::resourceRoot() / "intl" / "InputMethods.plist")),
      gestureHandwriting_(gestureHandwriting) {}

std::optional<InputSource> InputSourceService::sourceWithIdentifier(const std::string& identifier) const {
    for (const auto& source : allSources())
        if (source.identifier == identifier) return source;
    return std::nullopt;
}

std::vector<InputSource> InputSourceService::sourcesForKeyboardsOfLocale(const std::string& localeIdentifier) const {
    const std::string language = LanguageInfo::languageCode(localeIdentifier);
    // XKB layout names are in lower case, so a region "BR" has to become "br" to match "xkb:br".
    // With the language "pt", that layout is tried first and taken if it lists Portuguese;
    // otherwise the first main layout that lists Portuguese is used.
    const std::string region = lower(LanguageInfo::countryCode(localeIdentifier));
    auto speaks = [&](const InputSource& source) {
        return std::any_of(source.languages.begin(), source.languages.end(),
                           [&](const std::string& l) { return LanguageInfo::languageCode(l) == language; });
    };
    // Tells a layout from its variants by a second colon. The search starts at 4, just past
    // "xkb:", so "xkb:us" has none and is a main layout, while "xkb:us:dvorak" has one at index 6
    // and is not.
    auto mainLayout = [](const InputSource& source) {
        return source.type == InputSourceType::KeyboardLayout &&
               source.identifier.find(':', 4) == std::string::npos;
    };
    std::vector<InputSource> result;
    // Points into the catalogue's list, which does not change once loaded, so the pointer stays
    // valid through the loops below.
    const InputSource* layout = nullptr;
    for (const auto& source : allSources())
        if (mainLayout(source) && source.identifier == "xkb:" + region && speaks(source)) layout = &source;
    if (!layout)
        for (const auto& source : allSources())
            if (mainLayout(source) && speaks(source)) {
                layout = &source;
                break;
            }
    if (layout) result.push_back(*layout);
    // Modes are not added by themselves; a caller finds them through the modes field of their
    // method. With neither a layout nor a method for the language, the result is empty.
    for (const auto& source : allSources())
        if ((source.type == InputSourceType::InputMethodWithModes ||
             source.type == InputSourceType::InputMethodWithoutModes) &&
            speaks(source))
            result.push_back(source);
    return result;
}

std::optional<InputSource> InputSourceService::defaultAsciiSourceForLanguage(const std::string& language) const {
    const std::string code = LanguageInfo::languageCode(language);
    // Variants count here as well as main layouts, and the first match in database order wins.
    // When no layout fits, the US layout is looked up, which gives nullopt if the database lacks
    // it.
    for (const auto& source : allSources())
        if (source.type == InputSourceType::KeyboardLayout && source.asciiCapable &&
            std::any_of(source.languages.begin(), source.languages.end(),
                        [&](const std::string& l) { return LanguageInfo::languageCode(l) == code; }))
            return source;
    return sourceWithIdentifier("xkb:us");
}

std::optional<InputSource> InputSourceService::currentAsciiCapableLayout() const {
    // Goes through the sources in the order they were enabled. Stored identifiers the catalogue
    // does not know are passed over, as are input methods.
    for (const auto& identifier : enabledIdentifiers())
        if (auto source = sourceWithIdentifier(identifier);
            source && source->type == InputSourceType::KeyboardLayout && source->asciiCapable)
            return source;
    return std::nullopt;
}

std::vector<std::string> InputSourceService::enabledIdentifiers() const {
    std::lock_guard lock(mutex_);
    const Preferences preferences(kDomain);
    const auto stored = preferences.value(kEnabledKey);
    return stringsOf(stored ? &*stored : nullptr);
}

bool InputSourceService::isEnabled(const std::string& identifier) const {
    const auto enabled = enabledIdentifiers();
    return std::find(enabled.begin(), enabled.end(), identifier) != enabled.end();
}

std::optional<std::string> InputSourceService::selectedIdentifier() const {
    std::lock_guard lock(mutex_);
    return Preferences(kDomain).stringValue(kSelectedKey);
}

bool InputSourceService::enable(const std::string& identifier) {
    const auto source = sourceWithIdentifier(identifier);
    if (!source || !source->enableCapable) return false;
    auto enabled = enabledIdentifiers();
    // A source that is already enabled keeps its place and is not added twice; the call still
    // returns true. The selection is written back as it was.
    if (std::find(enabled.begin(), enabled.end(), identifier) == enabled.end()) enabled.push_back(identifier);
    store(enabled, selectedIdentifier());
    return true;
}

bool InputSourceService::disable(const std::string& identifier) {
    const auto source = sourceWithIdentifier(identifier);
    if (!source || !source->enableCapable) return false;
    auto enabled = enabledIdentifiers();
    enabled.erase(std::remove(enabled.begin(), enabled.end(), identifier), enabled.end());
    auto selected = selectedIdentifier();
    // Only an enabled source may be selected, so disabling the selected one clears the selection.
    // No other source is chosen in its place.
    if (selected == identifier) selected.reset();
    store(enabled, selected);
    return true;
}

bool InputSourceService::select(const std::string& identifier) {
    const auto source = sourceWithIdentifier(identifier);
    // The source must have been enabled beforehand; selecting does not enable it.
    if (!source || !source->selectCapable || !isEnabled(identifier)) return false;
    store(enabledIdentifiers(), identifier);
    return true;
}

void InputSourceService::store(const std::vector<std::string>& enabled, const std::optional<std::string>& selected) {
    std::lock_guard lock(mutex_);
    Preferences preferences(kDomain);
    // Both keys are written on each call, so a caller changing one has to pass the current value
    // of the other. An absent selection is written as an empty Value.
    preferences.set(kEnabledKey, Value(Array(enabled.begin(), enabled.end())));
    preferences.set(kSelectedKey, selected ? Value(*selected) : Value());
    preferences.synchronize();
}

Dictionary InputSourceService::machineSnapshot() const {
    Dictionary snapshot;
    const auto enabled = enabledIdentifiers();
    // The enabled list is present even when empty, while the selected key is left out when nothing
    // is selected.
    snapshot[kEnabledKey] = Value(Array(enabled.begin(), enabled.end()));
    if (auto selected = selectedIdentifier()) snapshot[kSelectedKey] = *selected;
    return snapshot;
}

}  // namespace platform::inputsources
