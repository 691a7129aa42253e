/*
 * Converts the engine's record to a property list and back, and keeps it in one file. save() makes
 * the folder and writes what toValue() builds; load() reads it and hands it to fromValue(). The
 * two conversions must use the same keys, since a key only one of them knows is lost over a
 * restart. Reading is lenient: a value that is missing or out of range falls back to its default,
 * and the rest of the record is still used.
 */
#include "platform/services/migration/MigrationStateStore.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::services::migration {

using platform::migration::MigrationEngineState;
using platform::migration::MigrationRequestType;

namespace {

// Gives 0 for a missing, non-whole or out-of-range number, so a caller cannot tell these from a
// stored 0 unless its range starts above it. With the range 0 to 5, a stored 4 stays 4 and a
// stored 7 becomes 0.
std::int64_t numberAt(const Value& value, std::string_view key, std::int64_t low, std::int64_t high) {
    const Value* found = value.find(key);
    auto number = found ? wholeNumber(*found) : std::nullopt;
    return number && *number >= low && *number <= high ? *number : 0;
}

Value textArray(const std::vector<std::string>& items) {
    Array out;
    for (const auto& item : items) out.push_back(item);
    return Value(std::move(out));
}

std::vector<std::string> textsAt(const Value& value, std::string_view key) {
    std::vector<std::string> out;
    const Value* found = value.find(key);
    if (!found || !found->arrayValue()) return out;
    for (const Value& item : *found->arrayValue())
        if (item.stringValue()) out.push_back(*item.stringValue());
    return out;
}

}  // namespace

Value MigrationEngineRecord::toValue() const {
    Array users;
    for (const auto& user : copiedUsers)
        users.push_back(Value::dictionary({{"ShortName", user.shortName}, {"UID", user.uid}}));
    // Whatever is added here needs its counterpart in fromValue(). "RequestState" is the
    // exception: it is computed from the engine state and not read back.
    return Value::dictionary({{"EngineState", static_cast<std::int64_t>(engineState)},
                              {"RequestType", static_cast<std::int64_t>(requestType)},
                              {"RequestState", static_cast<std::int64_t>(requestState())},
                              {"CombinedUpdate", combinedUpdate},
                              {"Request", request},
                              {"CopiedUsers", Value(std::move(users))},
                              {"FilesCopied", filesCopied},
                              {"BytesCopied", bytesCopied},
                              {"Crashed", crashed},
                              {"Restarted", restarted},
                              {"Outcome", Value::dictionary({{"Errors", textArray(errors)},
                                                             {"Warnings", textArray(warnings)},
                                                             {"RestartRequired", restartRequired}})}});
}

MigrationEngineRecord MigrationEngineRecord::fromValue(const Value& value) {
    MigrationEngineRecord record;
    // The bounds keep the casts within the known enumerators. A state or type added above them
    // would be written as it is but load as 0 until its bound is raised.
    record.engineState = static_cast<MigrationEngineState>(numberAt(value, "EngineState", 0, 5));
    record.requestType = static_cast<MigrationRequestType>(numberAt(value, "RequestType", 0, 4));
    // An absent key leaves the default of the struct in place, as for the other optional keys
    // below.
    if (const Value* combined = value.find("CombinedUpdate")) record.combinedUpdate = combined->truthValue();
    if (const Value* request = value.find("Request")) record.request = *request;
    if (const Value* users = value.find("CopiedUsers"); users && users->arrayValue()) {
        for (const Value& item : *users->arrayValue()) {
            const Value* name = item.find("ShortName");
            // The range leaves out 0, which is root, and 0xffffffff, which is (uid_t)-1 and means
            // "no user" to calls such as chown. What remains fits in 32 bits, so the cast below
            // loses nothing, and 0 can only mean a refused value.
            auto uid = numberAt(item, "UID", 1, 0xfffffffe);
            // An entry lacking either its name or a valid uid is passed over; the other users are
            // kept.
            if (name && name->stringValue() && uid)
                record.copiedUsers.push_back({*name->stringValue(), static_cast<std::uint32_t>(uid)});
        }
    }
    // Negative progress is read as 0.
    record.filesCopied = numberAt(value, "FilesCopied", 0, INT64_MAX);
    record.bytesCopied = numberAt(value, "BytesCopied", 0, INT64_MAX);
    if (const Value* crashed = value.find("Crashed")) record.crashed = crashed->truthValue();
    if (const Value* restarted = value.find("Restarted")) record.restarted = restarted->truthValue();
    if (const Value* outcome = value.find("Outcome")) {
        record.errors = textsAt(*outcome, "Errors");
        record.warnings = textsAt(*outcome, "Warnings");
        if (const Value* restart = outcome->find("RestartRequired")) record.restartRequired = restart->truthValue();
    }
    return record;
}

std::filesystem::path MigrationStateStore::folder() { return fs::underRoot("/var/lib/arvenel/migration"); }
std::filesystem::path MigrationStateStore::path() { return folder() / "state.plist"; }

// A caller cannot tell a first start from an unreadable file: both give a default record.
MigrationEngineRecord MigrationStateStore::load() {
    auto value = fs::readPropertyListFile(path(), {true, Value::Type::Dictionary});
    return value ? MigrationEngineRecord::fromValue(*value) : MigrationEngineRecord{};
}

// The folder has to exist before the file can be written, so a failure there ends the save with
// nothing written and the reason in the error, if the caller passed one.
bool MigrationStateStore::save(const MigrationEngineRecord& record, Error* error) {
    if (!fs::createDirectories(folder(), 0700, {}, error)) return false;
    fs::WriteOptions options;
    options.mode = 0600;
    return fs::writePropertyListFile(path(), record.toValue(), options, error);
}

}  // namespace platform::services::migration
