#pragma once
// The disk utility's volume unlock as the stand-in scripts it: whether a
// password typed for a locked volume unlocks it, and the volume's name, from
// var/lib/arvenel/services/volumes.plist (`services.volumes` of a machine
// description), a dictionary:
//
//   "Volumes": { "<volume identifier>": { "Name": "Katherine's disk",
//                                         "Answer": "unlock" | "refuse" } }
//
// "unlock": any password that is not empty unlocks the volume; "refuse" (the
// default, and a volume the file does not name) refuses every one. The file
// holds no password. A volume unlocked is kept among the machine's unlocked
// volumes (platform/storage/UnlockedVolumes.h), where the migration
// framework's scanner finds it open. Read at every call; any thread.

#include "platform/foundation/Secret.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::localauth {

class VolumeUnlock {
public:
    static std::filesystem::path path();
    static bool unlock(const std::string& volume, const Secret& password);
    // The volume's name for the prompt; nothing when the file names none.
    static std::optional<std::string> name(const std::string& volume);
};

}  // namespace platform::localauth
