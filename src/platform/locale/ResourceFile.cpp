/*
 * Loads a resource file whole, parses it as a property list and returns its top-level dictionary,
 * or logs an error and returns an empty one.
 */
#include "platform/locale/ResourceFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"

#include <fstream>
#include <sstream>

namespace platform::locale {

Dictionary readResourceDictionary(const std::string& relativePath) {
    const auto path = StringTable::resourceRoot() / relativePath;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // Reading through rdbuf() leaves the state of `in` alone, so this test tells whether the file
    // could be opened.
    auto value = in ? plist::parse(text.str(), &error) : std::nullopt;
    if (!value || !value->dictionaryValue()) {
        static const log::Logger logger("arvenel.platform", "locale");
        logger.write(log::Level::Error, "resource " + path.string() + " cannot be read: " +
                                            (error.empty() ? std::string("missing") : error));
        return {};
    }
    return *value->dictionaryValue();
}

}  // namespace platform::locale
