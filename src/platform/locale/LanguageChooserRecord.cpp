/*
 * Loads the chooser's property list once in the constructor and fills the two members from it.
 * Each key is checked by itself, so a wrong type in one does not lose the other.
 */
#include "platform/locale/LanguageChooserRecord.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"

#include <fstream>
#include <sstream>

namespace platform::locale {

LanguageChooserRecord::LanguageChooserRecord() {
    std::ifstream in(fs::underRoot(kPath));
    // An early return leaves the members at their defaults: no country list, and the screen reader
    // off.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    const auto record = plist::parse(text.str());
    if (!record || !record->dictionaryValue()) return;
    const Dictionary& values = *record->dictionaryValue();
    if (auto it = values.find("Countries"); it != values.end() && it->second.arrayValue()) {
        std::vector<std::string> codes;
        for (const Value& code : *it->second.arrayValue())
            if (const std::string* textCode = code.stringValue()) codes.push_back(*textCode);
        // Assigned even when no entry was text, so a present but empty list stays distinct from an
        // absent one.
        countries_ = std::move(codes);
    }
    if (auto it = values.find("ScreenReaderInUse"); it != values.end())
        screenReaderInUse_ = it->second.boolValue().value_or(false);
}

}  // namespace platform::locale
