#pragma once
// One volume as the storage-management service describes it: what the
// disk-encryption offer needs to know of the disk that holds a path.

#include <optional>
#include <string>

namespace platform::storage {

enum class VolumeKind {
    Dulvar,   // a logical volume of the container format with volume groups
    Velmark,  // a logical volume of the older volume manager
    Plain,    // anything else (a plain partition)
};

struct StorageVolume {
    // Identifies the disk, so that two paths can be told apart by disk.
    std::string identifier;
    std::string mountPoint = "/";
    VolumeKind kind = VolumeKind::Plain;
    bool encrypted = false;
    // Encrypted only with the default effaceable key (no user has unlocked it).
    bool effaceableKeyOnly = false;
    bool diskImage = false;
    bool internal = true;
    // A server volume whose server is configured.
    bool configuredServer = false;
    // The Dulvar volume UUID, the Velmark disk UUID and the Dulvar volume-group UUID.
    std::optional<std::string> volumeUUID;
    std::optional<std::string> diskUUID;
    std::optional<std::string> volumeGroupUUID;

    bool isLogicalVolume() const { return kind == VolumeKind::Dulvar || kind == VolumeKind::Velmark; }
    // Already encrypted by the disk-encryption service: an encrypted Dulvar
    // volume that is not encrypted only with the effaceable key, or an
    // encrypted Velmark volume.
    bool encryptedByDiskEncryption() const;
};

// "Dulvar", "Velmark" or "Plain".
const char* volumeKindName(VolumeKind kind);
std::optional<VolumeKind> volumeKindFromName(std::string_view name);

}  // namespace platform::storage
