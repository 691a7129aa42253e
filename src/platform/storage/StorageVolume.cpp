/*
 * Decides whether a volume counts as encrypted and maps volume kinds to their names and back.
 */
#include "platform/storage/StorageVolume.h"

namespace platform::storage {

bool StorageVolume::encryptedByDiskEncryption() const {
    if (kind == VolumeKind::Dulvar) return encrypted && !effaceableKeyOnly;
    if (kind == VolumeKind::Velmark) return encrypted;
    return false;
}

const char* volumeKindName(VolumeKind kind) {
    switch (kind) {
    case VolumeKind::Dulvar: return "Dulvar";
    case VolumeKind::Velmark: return "Velmark";
    case VolumeKind::Plain: return "Plain";
    }
    return "Plain";
}

std::optional<VolumeKind> volumeKindFromName(std::string_view name) {
    // Matching through volumeKindName keeps both directions in step, but a new kind must also be
    // added to this list. The comparison is exact, so "dulvar" finds nothing.
    for (VolumeKind kind : {VolumeKind::Dulvar, VolumeKind::Velmark, VolumeKind::Plain})
        if (name == volumeKindName(kind)) return kind;
    return std::nullopt;
}

}  // namespace platform::storage
