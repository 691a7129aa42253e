/*
 * Answers questions about the build from two property lists under the root, keeping no state
 * between questions. Each query goes through one reader that yields a dictionary or nothing, and
 * falls back to false, an empty string or no record when the file, the key or the expected type is
 * absent.
 */
#include "platform/build/BuildInfo.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform {
namespace {

// The file's dictionary; nothing when it is missing, damaged or of another
// shape (a damaged file is logged by the reader).
std::optional<Dictionary> readDictionary(const std::filesystem::path& path) {
    auto value = fs::readPropertyListFile(path, {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!value || !value->isDictionary()) return std::nullopt;
    return std::move(*value->dictionaryValue());
}

std::string stringEntry(const Dictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    if (it == dict.end()) return {};
    const std::string* s = it->second.stringValue();
    return s ? *s : std::string();
}

bool listsIdentifier(const Array& identifiers, std::string_view identifier) {
    for (const Value& v : identifiers) {
        if (const std::string* s = v.stringValue(); s && *s == identifier) return true;
    }
    return false;
}

}  // namespace

std::filesystem::path BuildInfo::buildFilePath() {
    return fs::underRoot("/etc/arvenel/build.plist");
}

std::filesystem::path BuildInfo::systemVersionFilePath() {
    return fs::underRoot("/etc/arvenel/system-version.plist");
}

bool BuildInfo::hasInternalContent(std::string_view identifier) {
    auto build = readDictionary(buildFilePath());
    if (!build) return false;
    auto it = build->find("InternalContent");
    if (it == build->end()) return false;
    // A boolean settles it for every identifier, false included; the array is looked at just when
    // the entry is no boolean. With ["corvane.Arvenel"], that identifier gives true and
    // "corvane.arvenel" gives false, since the match is exact.
    if (auto all = it->second.boolValue()) return *all;
    if (const Array* identifiers = it->second.arrayValue()) return listsIdentifier(*identifiers, identifier);
    return false;
}

bool BuildInfo::isSeedBuild() {
    auto build = readDictionary(buildFilePath());
    if (!build) return false;
    auto it = build->find("SeedBuild");
    return it != build->end() && it->second.boolValue().value_or(false);
}

std::optional<SystemVersion> BuildInfo::systemVersion() {
    auto dict = readDictionary(systemVersionFilePath());
    if (!dict) return std::nullopt;
    SystemVersion version;
    version.productName = stringEntry(*dict, "ProductName");
    version.productVersion = stringEntry(*dict, "ProductVersion");
    version.productBuildVersion = stringEntry(*dict, "ProductBuildVersion");
    // Moved last, because the three lookups above still read the dictionary. They return copies,
    // so `entries` keeps those keys as well.
    version.entries = std::move(*dict);
    return version;
}

}  // namespace platform
