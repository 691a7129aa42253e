/*
 * Reads the list of applications set aside by a migration and picks the text to show for an
 * entry's value. read() yields the dictionaries of the parsed list, and localizedText() is then
 * applied to a value taken from one of them.
 */
#include "platform/migration/IncompatibleApplicationFolder.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

namespace platform::migration {
namespace {

// 4 << 20 is 4,194,304 bytes; a file of exactly that size is still accepted.
constexpr std::size_t kMaxDataFileBytes = 4u << 20;

// Null both for a missing language and for an entry that is not text, so the caller goes on to its
// next choice.
const std::string* entryFor(const Value& texts, const std::string& language) {
    const Value* entry = texts.find(language);
    return entry ? entry->stringValue() : nullptr;
}

}  // namespace

std::string IncompatibleApplicationFolder::quarantineRelativePath() { return "Incompatible Software"; }

std::string IncompatibleApplicationFolder::dataFileName() { return "IncompatibleAppsList.plist"; }

std::optional<std::vector<Value>> IncompatibleApplicationFolder::read(const std::string& folder) {
    auto bytes = fs::readFile(fs::underRoot(folder + "/" + dataFileName()), /*noFollow=*/true);
    if (!bytes || bytes->size() > kMaxDataFileBytes) return std::nullopt;
    auto document = plist::parse(*bytes);
    if (!document || !document->arrayValue()) return std::nullopt;
    std::vector<Value> entries;
    for (const Value& entry : *document->arrayValue()) {
        if (entry.dictionaryValue()) entries.push_back(entry);
    }
    return entries;
}

std::optional<std::string> IncompatibleApplicationFolder::localizedText(const Value& value) {
    if (const std::string* text = value.stringValue()) return *text;
    if (!value.dictionaryValue()) return std::nullopt;
    for (const std::string& language : StringTable::preferredLanguages()) {
        if (const std::string* text = entryFor(value, language)) return *text;
        // "de-AT" gives "de"; without a separator the whole string is kept and the same lookup is
        // repeated. With "de-AT" and "fr" preferred, the order is de-AT, de, fr, en.
        const auto base = language.substr(0, language.find_first_of("-_"));
        if (const std::string* text = entryFor(value, base)) return *text;
    }
    if (const std::string* text = entryFor(value, "en")) return *text;
    return std::nullopt;
}

}  // namespace platform::migration
