/*
 * Answers each storage question from a property list that is loaded anew per call, so no state is
 * kept between calls. Small readers turn a missing or wrongly typed entry into a default, and the
 * volume lookup builds volume records with them before choosing the one whose mount point fits the
 * path best. Questions that can fail return nothing and fill the caller's error argument if one
 * was given.
 */
#include "platform/storage/StorageService.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::storage {
namespace {

Value facts() {
    // An unreadable file becomes an empty dictionary, so the lookups that follow need no separate
    // failure path.
    auto value = fs::readPropertyListFile(StorageService::factsPath(), {.rootType = Value::Type::Dictionary});
    return value ? std::move(*value) : Value(Dictionary{});
}

// The fallback covers both an absent key and a value that isn't a boolean.
bool flag(const Value& dictionary, std::string_view key, bool fallback) {
    const Value* entry = dictionary.find(key);
    return entry ? entry->boolValue().value_or(fallback) : fallback;
}

std::optional<std::string> text(const Value& dictionary, std::string_view key, std::optional<std::string> fallback) {
    const Value* entry = dictionary.find(key);
    if (!entry) return fallback;
    if (const std::string* s = entry->stringValue()) return *s;
    return fallback;
}

StorageVolume volumeFrom(const Value& description, bool root) {
    StorageVolume volume;
    // Dereferencing is sound here because the fallback passed to text is a real string; the
    // optional UUIDs below are stored without dereferencing.
    volume.identifier = *text(description, "Identifier", root ? "disk1s1" : "disk2s1");
    // The root volume keeps the record's default "/", whatever its description says. Another
    // volume without a mount point gets an empty one, which contains() rejects, so it never
    // matches a path.
    if (!root) volume.mountPoint = *text(description, "MountPoint", "");
    const auto kindName = text(description, "Kind", "Dulvar");
    // A missing kind reads as "Dulvar", but a string that names no known kind becomes Plain.
    volume.kind = volumeKindFromName(*kindName).value_or(VolumeKind::Plain);
    volume.encrypted = flag(description, "Encrypted", false);
    volume.effaceableKeyOnly = flag(description, "EffaceableKeyOnly", false);
    volume.configuredServer = flag(description, "ConfiguredServer", false);
    volume.diskImage = flag(description, "DiskImage", false);
    volume.internal = flag(description, "Internal", true);
    volume.volumeUUID = text(description, "VolumeUUID",
                             root ? std::optional<std::string>("6C0A41C4-5A59-4F0E-9B8C-1D2A0F3B7E11") : std::nullopt);
    volume.diskUUID = text(description, "DiskUUID", std::nullopt);
    volume.volumeGroupUUID = text(description, "VolumeGroupUUID",
                                  root ? std::optional<std::string>("0E5B2F77-3C1D-4A8E-A3D4-5F9E1B2C7D40")
                                       : std::nullopt);
    return volume;
}

// Whether `path` lies at or under `mountPoint`, component by component.
bool contains(const std::string& mountPoint, const std::string& path) {
    if (mountPoint.empty() || mountPoint.front() != '/') return false;
    if (mountPoint == "/") return true;
    if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
    // The next character must end a component: "/data" contains "/data/x", but not "/database",
    // where index 5 holds "b".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

Error makeError(std::int64_t code, const char* description) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, description);
    return Error(StorageService::kErrorDomain, code, Value(std::move(info)));
}

}  // namespace

std::filesystem::path StorageService::factsPath() { return fs::underRoot("/var/lib/arvenel/services/storage.plist"); }

std::optional<StorageVolume> StorageService::volumeForPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // This copy must outlive the pointers that find returns into it.
    const Value all = facts();
    const Value* rootDescription = all.find("RootVolume");
    StorageVolume best = volumeFrom(rootDescription ? *rootDescription : Value(Dictionary{}), true);
    if (const Value* volumes = all.find("Volumes"); volumes && volumes->arrayValue()) {
        for (const Value& description : *volumes->arrayValue()) {
            if (!description.isDictionary()) continue;
            StorageVolume volume = volumeFrom(description, false);
            // The root volume's length of 1 is the starting mark. For "/data/home/x", "/data" (5)
            // replaces it and "/data/home" (10) replaces that, in whichever order they are listed.
            // The strict comparison keeps the earlier of two equal mount points.
            if (contains(volume.mountPoint, path) && volume.mountPoint.size() > best.mountPoint.size())
                best = std::move(volume);
        }
    }
    return best;
}

std::uint64_t StorageService::escrowRedirectMode() {
    const Value all = facts();
    const Value* entry = all.find("EscrowRedirectMode");
    const auto mode = entry ? entry->integerValue() : std::nullopt;
    // Testing the sign before the cast matters: -1 would otherwise turn into a huge unsigned mode.
    return mode && *mode > 0 ? static_cast<std::uint64_t>(*mode) : 0;
}

std::optional<std::vector<std::string>> StorageService::tokenRecoveryState(Error* error) {
    const Value all = facts();
    // Checked first, so an unavailable node is reported even when a recovery state is present.
    if (flag(all, "DirectoryUnavailable", false)) {
        if (error) *error = makeError(NodeUnavailable, "The local directory node could not be opened.");
        return std::nullopt;
    }
    const Value* entry = all.find("TokenRecoveryState");
    if (!entry || !entry->arrayValue()) {
        if (error) *error = makeError(NoRecoveryState, "The directory has no recovery-key state.");
        return std::nullopt;
    }
    std::vector<std::string> kinds;
    for (const Value& kind : *entry->arrayValue())
        if (const std::string* s = kind.stringValue()) kinds.push_back(*s);
    // An empty array is a success with no kinds, distinct from the error for an absent one.
    return kinds;
}

std::optional<std::string> StorageService::serialNumber(int* errorCode) {
    // An absent serial number gets the default, so the error below is reached by an explicitly
    // empty string. The text is copied out before the temporary dictionary goes away.
    auto serial = text(facts(), "SerialNumber", "ARV0000000001");
    if (serial && !serial->empty()) return serial;
    if (errorCode) *errorCode = NoSerialNumber;
    return std::nullopt;
}

}  // namespace platform::storage
