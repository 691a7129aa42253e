#include "intl/timezone/TimeZoneMarker.h"

#include "platform/fs/ProgramUser.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool folderIsSafe(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const bool ownerTrusted = info.st_uid == 0 || info.st_uid == platform::fs::programUserID() || info.st_uid == ::geteuid();
    if (!ownerTrusted) return false;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || (info.st_mode & S_ISVTX) != 0;
}

}  // namespace

TimeZoneMarker::Outcome TimeZoneMarker::create(const std::filesystem::path& marker) {
    if (!folderIsSafe(marker.parent_path())) return Outcome::Refused;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? Outcome::AlreadyThere : Outcome::Refused;
    const bool written = ::write(fd, "1", 1) == 1;
    ::close(fd);
    return written ? Outcome::Created : Outcome::Refused;
}
