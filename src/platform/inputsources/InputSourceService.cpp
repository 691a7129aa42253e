#include "platform/inputsources/InputSourceService.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/prefs/Preferences.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace platform::inputsources {
namespace {

using platform::locale::LanguageInfo;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The BCP 47 languages of an XKB language list ("fra" -> "fr").
std::vector<std::string> languagesOf(const pugi::xml_node& configItem) {
    std::vector<std::string> languages;
    for (const auto& id : configItem.child("languageList").children("iso639Id")) {
        std::string tag = LanguageInfo::languageTag(id.text().as_string());
        if (!tag.empty()) languages.push_back(tag);
    }
    return languages;
}

// Layouts whose keys type Latin letters.
bool latinLayout(const std::string& description) {
    for (const char* script : {"Arabic", "Russian", "Greek", "Hebrew", "Thai", "Korean", "Japanese", "Chinese",
                               "Ukrainian", "Bulgarian", "Armenian", "Georgian", "Persian", "Hindi", "Bangla",
                               "Tamil", "Serbian", "Macedonian", "Belarusian", "Mongolian", "Kazakh"})
        if (description.find(script) != std::string::npos) return false;
    return true;
}

std::vector<std::string> stringsOf(const Value* value) {
    std::vector<std::string> out;
    if (value && value->arrayValue())
        for (const Value& entry : *value->arrayValue())
            if (const std::string* text = entry.stringValue()) out.push_back(*text);
    return out;
}

const Value* member(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::string stringMember(const Dictionary& dictionary, const char* key) {
    const Value* value = member(dictionary, key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

InputSourceService::InputSourceService(std::filesystem::path layoutsDatabase, bool gestureHandwriting)
    : gestureHandwriting_(gestureHandwriting) {
    loadLayouts(layoutsDatabase);
    loadInputMethods();
}

void InputSourceService::loadLayouts(const std::filesystem::path& database) {
    pugi::xml_document document;
    if (!document.load_file(database.c_str())) return;
    int number = 0;
    for (const auto& layout : document.child("xkbConfigRegistry").child("layoutList").children("layout")) {
        const auto item = layout.child("configItem");
        InputSource source;
        const std::string name = item.child_value("name");
        source.identifier = "xkb:" + name;
        source.localizedName = item.child_value("description");
        source.languages = languagesOf(item);
        source.layoutNumber = ++number;
        source.asciiCapable = latinLayout(source.localizedName);
        sources_.push_back(source);
        for (const auto& variant : layout.child("variantList").children("variant")) {
            const auto variantItem = variant.child("configItem");
            InputSource variantSource = source;
            variantSource.identifier = "xkb:" + name + ":" + variantItem.child_value("name");
            variantSource.localizedName = variantItem.child_value("description");
            if (auto languages = languagesOf(variantItem); !languages.empty()) variantSource.languages = languages;
            variantSource.layoutNumber = ++number;
            variantSource.asciiCapable = latinLayout(variantSource.localizedName);
            sources_.push_back(std::move(variantSource));
        }
    }
}

void InputSourceService::loadInputMethods() {
    std::ifstream in(StringTable::resourceRoot() / "intl" / "InputMethods.plist");
    std::stringstream text;
    text << in.rdbuf();
    const auto resource = plist::parse(text.str());
    if (!resource || !resource->dictionaryValue()) return;
    const Value* methods = member(*resource->dictionaryValue(), "InputMethods");
    if (!methods || !methods->arrayValue()) return;
    for (const Value& entry : *methods->arrayValue()) {
        const Dictionary* method = entry.dictionaryValue();
        if (!method) continue;
        InputSource source;
        source.identifier = stringMember(*method, "Identifier");
        source.localizedName = stringMember(*method, "Name");
        source.bundleID = stringMember(*method, "Bundle");
        source.iconName = stringMember(*method, "Icon");
        source.languages = stringsOf(member(*method, "Languages"));
        source.asciiCapable = false;
        std::vector<InputSource> modes;
        if (const Value* list = member(*method, "Modes"); list && list->arrayValue()) {
            for (const Value& modeEntry : *list->arrayValue()) {
                const Dictionary* mode = modeEntry.dictionaryValue();
                if (!mode) continue;
                InputSource modeSource;
                modeSource.identifier = stringMember(*mode, "Identifier");
                modeSource.localizedName = stringMember(*mode, "Name");
                modeSource.type = InputSourceType::InputMode;
                modeSource.bundleID = source.bundleID;
                modeSource.languages = source.languages;
                modeSource.asciiCapable = false;
                if (const Value* primary = member(*mode, "PrimaryInScript"); primary && primary->boolValue())
                    modeSource.primaryInScript = *primary->boolValue();
                source.modes.push_back(modeSource.identifier);
                modes.push_back(std::move(modeSource));
            }
        }
        if (source.identifier.empty()) continue;
        source.type = modes.empty() ? InputSourceType::InputMethodWithoutModes : InputSourceType::InputMethodWithModes;
        sources_.push_back(std::move(source));
        for (auto& mode : modes) sources_.push_back(std::move(mode));
    }
    loadCharacterPalettes(*resource->dictionaryValue());
}

void InputSourceService::loadCharacterPalettes(const Dictionary& resource) {
    const Value* palettes = member(resource, "CharacterPalettes");
    if (!palettes || !palettes->arrayValue()) return;
    for (const Value& entry : *palettes->arrayValue()) {
        const Dictionary* palette = entry.dictionaryValue();
        if (!palette) continue;
        InputSource source;
        source.identifier = stringMember(*palette, "Identifier");
        if (source.identifier.empty()) continue;
        source.localizedName = stringMember(*palette, "Name");
        source.bundleID = stringMember(*palette, "Bundle");
        source.type = InputSourceType::CharacterPalette;
        source.invisible = true;
        source.asciiCapable = false;
        source.handwritingLanguages = stringsOf(member(*palette, "HandwritingLanguages"));
        source.languages = source.handwritingLanguages;
        if (const Value* names = member(*palette, "HandwritingNames"); names && names->dictionaryValue())
            for (const auto& [language, name] : *names->dictionaryValue())
                if (const std::string* text = name.stringValue()) source.localizedHandwritingNames[language] = *text;
        sources_.push_back(std::move(source));
    }
}

std::optional<InputSource> InputSourceService::sourceWithIdentifier(const std::string& identifier) const {
    for (const auto& source : sources_)
        if (source.identifier == identifier) return source;
    return std::nullopt;
}

std::vector<InputSource> InputSourceService::sourcesForKeyboardsOfLocale(const std::string& localeIdentifier) const {
    const std::string language = LanguageInfo::languageCode(localeIdentifier);
    const std::string region = lower(LanguageInfo::countryCode(localeIdentifier));
    auto speaks = [&](const InputSource& source) {
        return std::any_of(source.languages.begin(), source.languages.end(),
                           [&](const std::string& l) { return LanguageInfo::languageCode(l) == language; });
    };
    auto mainLayout = [](const InputSource& source) {
        return source.type == InputSourceType::KeyboardLayout &&
               source.identifier.find(':', 4) == std::string::npos;
    };
    std::vector<InputSource> result;
    const InputSource* layout = nullptr;
    for (const auto& source : sources_)
        if (mainLayout(source) && source.identifier == "xkb:" + region && speaks(source)) layout = &source;
    if (!layout)
        for (const auto& source : sources_)
            if (mainLayout(source) && speaks(source)) {
                layout = &source;
                break;
            }
    if (layout) result.push_back(*layout);
    for (const auto& source : sources_)
        if ((source.type == InputSourceType::InputMethodWithModes ||
             source.type == InputSourceType::InputMethodWithoutModes) &&
            speaks(source))
            result.push_back(source);
    return result;
}

std::optional<InputSource> InputSourceService::defaultAsciiSourceForLanguage(const std::string& language) const {
    const std::string code = LanguageInfo::languageCode(language);
    for (const auto& source : sources_)
        if (source.type == InputSourceType::KeyboardLayout && source.asciiCapable &&
            std::any_of(source.languages.begin(), source.languages.end(),
                        [&](const std::string& l) { return LanguageInfo::languageCode(l) == code; }))
            return source;
    return sourceWithIdentifier("xkb:us");
}

std::optional<InputSource> InputSourceService::currentAsciiCapableLayout() const {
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
    if (selected == identifier) selected.reset();
    store(enabled, selected);
    return true;
}

bool InputSourceService::select(const std::string& identifier) {
    const auto source = sourceWithIdentifier(identifier);
    if (!source || !source->selectCapable || !isEnabled(identifier)) return false;
    store(enabledIdentifiers(), identifier);
    return true;
}

void InputSourceService::store(const std::vector<std::string>& enabled, const std::optional<std::string>& selected) {
    std::lock_guard lock(mutex_);
    Preferences preferences(kDomain);
    preferences.set(kEnabledKey, Value(Array(enabled.begin(), enabled.end())));
    preferences.set(kSelectedKey, selected ? Value(*selected) : Value());
    preferences.synchronize();
}

Dictionary InputSourceService::machineSnapshot() const {
    Dictionary snapshot;
    const auto enabled = enabledIdentifiers();
    snapshot[kEnabledKey] = Value(Array(enabled.begin(), enabled.end()));
    if (auto selected = selectedIdentifier()) snapshot[kSelectedKey] = *selected;
    return snapshot;
}

}  // namespace platform::inputsources
