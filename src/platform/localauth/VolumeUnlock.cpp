#include "platform/localauth/VolumeUnlock.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::localauth {
namespace {

// The file's entry for the volume; null without one.
Value entry(const std::string& volume) {
    auto file = fs::readPropertyListFile(VolumeUnlock::path(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    const Value* volumes = file ? file->find("Volumes") : nullptr;
    const Value* found = volumes ? volumes->find(volume) : nullptr;
    return found && found->isDictionary() ? *found : Value();
}

}  // namespace

std::filesystem::path VolumeUnlock::path() { return fs::underRoot("/var/lib/arvenel/services/volumes.plist"); }

bool VolumeUnlock::unlock(const std::string& volume, const Secret& password) {
    const Value found = entry(volume);
    const Value* answer = found.find("Answer");
    return answer && answer->stringValue() && *answer->stringValue() == "unlock" && !password.empty();
}

std::optional<std::string> VolumeUnlock::name(const std::string& volume) {
    const Value found = entry(volume);
    const Value* name = found.find("Name");
    if (!name || !name->stringValue() || name->stringValue()->empty()) return std::nullopt;
    return *name->stringValue();
}

}  // namespace platform::localauth
