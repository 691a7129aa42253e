/*
 * Masks the current permission bits with 0600, so 0644 becomes 0600 and 0400 stays 0400.
 */
#include "platform/fs/SecretFileMode.h"

#include <sys/stat.h>

namespace platform::fs {

mode_t keptSecretFileMode(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0600;
    return info.st_mode & 0600;
}

}  // namespace platform::fs
