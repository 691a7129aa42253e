#pragma once
// What the reset offer of a cancelled migration asks of the machine's
// volumes: whether the root volume's seal is valid (the update service's
// device query), how many volumes of the disk list are file-system volumes
// in the data role (the disk-management service), and whether the disk
// utility's check of the other volumes passes.
//
// This stand-in answers from var/lib/arvenel/services/volumes.plist under
// the root (machine description "services.volumes"), a dictionary:
//   "RootVolumeSealed"   boolean: the root volume's seal is valid
//   "Volumes"            array of dictionaries, one per volume of the disk
//                        list: "Name" string, "Role" string ("Data",
//                        "System", "Recovery", "VM", ...), "FileSystem"
//                        boolean (default true: a mounted file system)
//   "OtherVolumesCheckError"  integer: the other-volumes check fails with
//                        this code of kVolumesErrorDomain (absent: it passes)
// A missing or unreadable file knows no seal (not valid) and no volume, so
// nothing is offered that depends on them. Read afresh on every call; any
// thread (it only reads a file).

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::storage {

inline constexpr const char* kVolumesErrorDomain = "corvane.DiskKit.ErrorDomain";

class SystemVolumes {
public:
    static std::filesystem::path factsPath();

    static bool rootVolumeSealIsValid();
    static std::int64_t dataVolumeCount();
    // Nothing when the check passes, else its error.
    static std::optional<Error> checkOtherVolumes();
};

}  // namespace platform::storage
