/*
 * Builds one flat list of input sources from two files, an XML database of keyboard layouts and a
 * property list of input methods and palettes. The first sources() call runs load(), which appends
 * layouts, then methods with their modes, then palettes; later calls only return the finished
 * list. A file that cannot be read or parsed adds nothing and raises no error, so the list may be
 * partial or empty. The order matters to users of the list, who often take the first match.
 */
#include "platform/inputsources/InputSourceCatalogue.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/inputsources/PlistMembers.h"
#include "platform/locale/LanguageInfo.h"

#include <pugixml.hpp>

#include <map>

namespace platform::inputsources {
namespace {

using namespace plistmembers;
using platform::locale::LanguageInfo;

// The database names the same few hundred ISO 639 codes on thousands of
// layouts and variants; each is turned into a language tag once.
class LanguageTags {
public:
    // The reference stays valid while further codes are added, because inserting into a std::map
    // does not move its elements. An empty tag is cached too, so a code without a tag is also
    // looked up just once.
    const std::string& tagOf(const std::string& code) {
        auto it = tags_.find(code);
        if (it == tags_.end()) it = tags_.emplace(code, LanguageInfo::languageTag(code)).first;
        return it->second;
    }

private:
    std::map<std::string, std::string> tags_;
};

// The BCP 47 languages of an XKB language list ("fra" -> "fr").
std::vector<std::string> languagesOf(const pugi::xml_node& configItem, LanguageTags& tags) {
    std::vector<std::string> languages;
    for (const auto& id : configItem.child("languageList").children("iso639Id")) {
        const std::string& tag = tags.tagOf(id.text().as_string());
        if (!tag.empty()) languages.push_back(tag);
    }
    return languages;
}

// Layouts whose keys type Latin letters.
bool latinLayout(const std::string& description) {
    // The test is a case-sensitive search in the description, not a look at the keys: "Russian
    // (phonetic)" is turned down for containing "Russian", while "French" passes. A description
    // with none of these names, even an empty one, counts as Latin.
    for (const char* script : {"Arabic", "Russian", "Greek", "Hebrew", "Thai", "Korean", "Japanese", "Chinese",
                               "Ukrainian", "Bulgarian", "Armenian", "Georgian", "Persian", "Hindi", "Bangla",
                               "Tamil", "Serbian", "Macedonian", "Belarusian", "Mongolian", "Kazakh"})
        if (description.find(script) != std::string::npos) return false;
    return true;
}

void loadLayouts(const std::filesystem::path& database, std::vector<InputSource>& sources) {
    pugi::xml_document document;
    if (!document.load_file(database.c_str())) return;
    LanguageTags tags;
    int number = 0;
    // pugixml answers a missing element with an empty node, so a layout without a variant list, or
    // a document without a layout list, simply gives no iterations.
    for (const auto& layout : document.child("xkbConfigRegistry").child("layoutList").children("layout")) {
        const auto item = layout.child("configItem");
        InputSource source;
        const std::string name = item.child_value("name");
        source.identifier = "xkb:" + name;
        source.localizedName = item.child_value("description");
        source.languages = languagesOf(item, tags);
        // Layouts and variants share one running count. If the first layout has two variants, they
        // get 1, 2 and 3, and the next layout gets 4. The number therefore depends on the position
        // in the database and can change when entries are added.
        source.layoutNumber = ++number;
        source.asciiCapable = latinLayout(source.localizedName);
        // Copied rather than moved, because each variant below starts as a copy of source.
        sources.push_back(source);
        for (const auto& variant : layout.child("variantList").children("variant")) {
            const auto variantItem = variant.child("configItem");
            InputSource variantSource = source;
            variantSource.identifier = "xkb:" + name + ":" + variantItem.child_value("name");
            variantSource.localizedName = variantItem.child_value("description");
            // A variant that lists no usable language keeps those of its layout; one that lists
            // some replaces them entirely.
            if (auto languages = languagesOf(variantItem, tags); !languages.empty())
                variantSource.languages = languages;
            variantSource.layoutNumber = ++number;
            variantSource.asciiCapable = latinLayout(variantSource.localizedName);
            sources.push_back(std::move(variantSource));
        }
    }
}

void loadCharacterPalettes(const Dictionary& resource, std::vector<InputSource>& sources) {
    const Value* palettes = member(resource, "CharacterPalettes");
    if (!palettes || !palettes->arrayValue()) return;
    for (const Value& entry : *palettes->arrayValue()) {
        const Dictionary* palette = entry.dictionaryValue();
        if (!palette) continue;
        InputSource source;
        source.identifier = stringMember(*palette, "Identifier");
        // Sources are looked up by identifier, so an entry without one is dropped.
        if (source.identifier.empty()) continue;
        source.localizedName = stringMember(*palette, "Name");
        source.bundleID = stringMember(*palette, "Bundle");
        source.type = InputSourceType::CharacterPalette;
        source.invisible = true;
        source.asciiCapable = false;
        source.handwritingLanguages = stringsOf(member(*palette, "HandwritingLanguages"));
        // Palettes have no language list of their own in the resource; the languages they
        // recognise serve as both.
        source.languages = source.handwritingLanguages;
        if (const Value* names = member(*palette, "HandwritingNames"); names && names->dictionaryValue())
            for (const auto& [language, name] : *names->dictionaryValue())
                if (const std::string* text = name.stringValue()) source.localizedHandwritingNames[language] = *text;
        sources.push_back(std::move(source));
    }
}

void loadInputMethods(const std::filesystem::path& file, std::vector<InputSource>& sources) {
    const auto text = fs::readFile(file);
    if (!text) return;
    const auto resource = plist::parse(*text);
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
        // The modes wait here until all are read, because the method's type depends on whether
        // there are any and the method has to precede its modes in the list.
        std::vector<InputSource> modes;
        if (const Value* list = member(*method, "Modes"); list && list->arrayValue()) {
            for (const Value& modeEntry : *list->arrayValue()) {
                const Dictionary* mode = modeEntry.dictionaryValue();
                if (!mode) continue;
                InputSource modeSource;
                modeSource.identifier = stringMember(*mode, "Identifier");
                modeSource.localizedName = stringMember(*mode, "Name");
                modeSource.type = InputSourceType::InputMode;
                // The bundle and the languages come from the method, not from the mode's own
                // entry, so the method's fields must be filled in before this loop.
                modeSource.bundleID = source.bundleID;
                modeSource.languages = source.languages;
                modeSource.asciiCapable = false;
                if (const Value* primary = member(*mode, "PrimaryInScript"); primary && primary->boolValue())
                    modeSource.primaryInScript = *primary->boolValue();
                // The identifier is copied before modeSource is moved away on the next line.
                source.modes.push_back(modeSource.identifier);
                modes.push_back(std::move(modeSource));
            }
        }
        // Skipping a method without an identifier drops its collected modes as well, so no mode is
        // listed without its method.
        if (source.identifier.empty()) continue;
        source.type = modes.empty() ? InputSourceType::InputMethodWithoutModes : InputSourceType::InputMethodWithModes;
        sources.push_back(std::move(source));
        for (auto& mode : modes) sources.push_back(std::move(mode));
    }
    loadCharacterPalettes(*resource->dictionaryValue(), sources);
}

}  // namespace

InputSourceCatalogue::InputSourceCatalogue(std::filesystem::path layoutsDatabase, std::filesystem::path inputMethods)
    : layoutsDatabase_(std::move(layoutsDatabase)), inputMethods_(std::move(inputMethods)) {}

const std::vector<InputSource>& InputSourceCatalogue::sources() const {
    // Threads that arrive during the read block here until it ends. Nothing changes sources_ after
    // that, so the returned reference can be read without a lock for as long as the catalogue
    // lives.
    std::call_once(loaded_, [this] { load(); });
    return sources_;
}

void InputSourceCatalogue::prepareInBackground() {
    // shared_from_this() requires the catalogue to be owned by a shared_ptr already; on a stack
    // object or a plain member it would throw.
    DispatchQueue::global(QoS::Utility)->async([self = shared_from_this()] { self->sources(); });
}

void InputSourceCatalogue::load() const {
    // Both loaders append to the same vector, so this order of calls is what puts the layouts
    // first.
    loadLayouts(layoutsDatabase_, sources_);
    loadInputMethods(inputMethods_, sources_);
}

}  // namespace platform::inputsources
