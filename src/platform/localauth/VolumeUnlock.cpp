/*
 * Answers questions about a volume from its entry in a property list, which is read afresh for
 * each call. An entry is a dictionary under Volumes, keyed by the volume, with the strings Answer
 * and Name.
 */
#include "platform/localauth/VolumeUnlock.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/storage/UnlockedVolumes.h"

namespace platform::localauth {
namespace {

// The file's entry for the volume; null without one.
Value entry(const std::string& volume) {
    auto file = fs::readPropertyListFile(VolumeUnlock::path(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    const Value* volumes = file ? file->find("Volumes") : nullptr;
    const Value* found = volumes ? volumes->find(volume) : nullptr;
    // Returned as a copy, because the found value lives inside the local file. A missing file,
    // list or volume and an entry of another type all give the same null value.
    return found && found->isDictionary() ? *found : Value();
}

}  // namespace

std::filesystem::path VolumeUnlock::path() { return fs::underRoot("/var/lib/arvenel/services/volumes.plist"); }

bool VolumeUnlock::unlock(const std::string& volume, const Secret& password) {
    const Value found = entry(volume);
    const Value* answer = found.find("Answer");
    const bool unlocked = answer && answer->stringValue() && *answer->stringValue() == "unlock" && !password.empty();
    // The machine now knows the volume open, as a mount would tell it.
    return unlocked && storage::UnlockedVolumes::add(volume);
}

std::optional<std::string> VolumeUnlock::name(const std::string& volume) {
    const Value found = entry(volume);
    const Value* name = found.find("Name");
    // A name that is missing, empty or not a string counts as none.
    if (!name || !name->stringValue() || name->stringValue()->empty()) return std::nullopt;
    return *name->stringValue();
}

}  // namespace platform::localauth
