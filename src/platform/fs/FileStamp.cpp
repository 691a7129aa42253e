/*
 * Takes a snapshot of a path's metadata and compares two snapshots, so a caller can notice a
 * change without opening the file.
 */
#include "platform/fs/FileStamp.h"

namespace platform::fs {
namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileStamp FileStamp::of(const std::filesystem::path& path) {
    FileStamp stamp;
    struct stat st {};
    // Any failure, not just a missing file, gives the default stamp, so two failed lookups compare
    // equal.
    if (::lstat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

}  // namespace platform::fs
