/*
 * Keeps the location switch in a property-list file under the root. Each getter reads the file
 * again, and the setter reads it, changes one key and writes the whole dictionary back.
 */
#include "platform/location/LocationServicesFile.h"

#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <system_error>

namespace platform::location {

namespace {

constexpr const char* kEnabledKey = "LocationServicesEnabled";
constexpr const char* kRefuseKey = "RefuseChanges";

// A file that cannot be read as a dictionary counts as an empty one, which makes both flags false.
Value contents() {
    fs::PropertyListReadOptions options;
    options.rootType = Value::Type::Dictionary;
    auto value = fs::readPropertyListFile(LocationServicesFile::filePath(), options);
    return value ? *value : Value::dictionary();
}

bool flag(const char* key) {
    // Held in a local because find() returns a pointer that is used after the call.
    const Value file = contents();
    const Value* value = file.find(key);
    return value && value->boolValue().value_or(false);
}

}  // namespace

std::filesystem::path LocationServicesFile::filePath() {
    return fs::underRoot("/var/lib/arvenel/services/location.plist");
}

bool LocationServicesFile::enabled() { return flag(kEnabledKey); }

bool LocationServicesFile::refusesChanges() { return flag(kRefuseKey); }

// Does not look at the refusal flag; honouring it is left to the caller.
bool LocationServicesFile::setEnabled(bool enabled, Error* error) {
    Value file = contents();
    file[kEnabledKey] = Value(enabled);
    std::error_code ignored;
    // The error is dropped here, as the result of the write below is what the caller gets.
    std::filesystem::create_directories(filePath().parent_path(), ignored);
    fs::WriteOptions options;
    options.mode = 0644;
    return fs::writePropertyListFile(filePath(), file, options, error);
}

}  // namespace platform::location
