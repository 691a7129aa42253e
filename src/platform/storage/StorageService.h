#pragma once
// The storage stand-in: the storage-management service (the volume that holds
// a path), the configuration-profile service's escrow redirection of the
// personal recovery key, the directory's recovery-key state and the device's
// serial number.
//
// Facts come from var/lib/arvenel/services/storage.plist under the root
// (`services.storage` of a machine description), a dictionary; a missing or
// damaged file gives the defaults:
//
//   "RootVolume"   dictionary, the volume mounted at "/":
//       "Identifier"         string, default "disk1s1"
//       "Kind"               "Dulvar" | "Velmark" | "Plain", default "Dulvar"
//       "Encrypted"          boolean, default false
//       "EffaceableKeyOnly"  boolean, default false
//       "DiskImage"          boolean, default false
//       "Internal"           boolean, default true
//       "VolumeUUID"         string, default "6C0A41C4-5A59-4F0E-9B8C-1D2A0F3B7E11"
//       "DiskUUID"           string, default none
//       "VolumeGroupUUID"    string, default "0E5B2F77-3C1D-4A8E-A3D4-5F9E1B2C7D40"
//       "ConfiguredServer"   boolean, default false: a server volume whose server is configured
//   "Volumes"      array of further volumes, each a dictionary like
//                  "RootVolume" plus "MountPoint" (string, an absolute path);
//                  a path lies on the volume with the longest mount point
//                  that contains it, else on the root volume. Default none.
//   "EscrowRedirectMode"  integer >= 0, default 0: the configuration
//                  profile's redirection of the personal recovery key
//                  (0 none, 1 escrowed to device management).
//   "TokenRecoveryState"  array of strings: the recovery kinds the directory
//                  node "/Local/Main" reports ("Personal", "Institutional",
//                  ...). Absent: the directory answers an error.
//   "DirectoryUnavailable" boolean, default false: the node cannot be opened.
//   "SerialNumber" string, default "ARV0000000001": the device-information
//                  service's serial number (empty: the service has none).
//
// Read again at every call; any thread.

#include "platform/foundation/Error.h"
#include "platform/storage/StorageVolume.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::storage {

class StorageService {
public:
    static constexpr const char* kErrorDomain = "platform.storage";
    enum ErrorCode : std::int64_t { NodeUnavailable = 1, NoRecoveryState = 2, NoSerialNumber = 3 };

    static std::filesystem::path factsPath();

    // The volume that holds `path` (an absolute path of the system); nothing
    // for a relative or empty path.
    static std::optional<StorageVolume> volumeForPath(const std::string& path);
    static std::optional<StorageVolume> bootVolume() { return volumeForPath("/"); }

    static std::uint64_t escrowRedirectMode();

    // The recovery kinds of the local directory node, or the error of the
    // node or of the query.
    static std::optional<std::vector<std::string>> tokenRecoveryState(Error* error);

    // The serial number, or nothing with the service's error code.
    static std::optional<std::string> serialNumber(int* errorCode);
};

}  // namespace platform::storage
