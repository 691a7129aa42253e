#pragma once
// What tells one version of a file on disk from another without reading it:
// its identity (device and inode), size and change times. A file replaced
// atomically gets a new inode; one written in place a new size or time.

#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::fs {

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    // The stamp of what is at `path` now (the link itself for a link).
    static FileStamp of(const std::filesystem::path& path);
    bool operator==(const FileStamp& other) const;
};

}  // namespace platform::fs
