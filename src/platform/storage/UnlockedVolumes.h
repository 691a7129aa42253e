#pragma once
// The volumes the disk utility unlocked since the machine started, as the
// stand-in keeps them where a mount table would: under the root in
// var/run/arvenel/volumes/unlocked.plist, a dictionary
//
//   "Volumes": [ "<volume identifier>", ... ]
//
// The disk utility's unlock (platform/localauth/VolumeUnlock.h) adds a volume
// once it took a password for it; the migration stand-in's scanner reads it
// to find a locked source volume opened. It holds identifiers only, never a
// password. Any thread; each call reads the file afresh.

#include <filesystem>
#include <string>

namespace platform::storage {

class UnlockedVolumes {
public:
    static std::filesystem::path path();
    // Adds the volume; false when it could not be kept.
    static bool add(const std::string& volume);
    static bool contains(const std::string& volume);
};

}  // namespace platform::storage
