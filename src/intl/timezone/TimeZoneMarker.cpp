#include "intl/timezone/TimeZoneMarker.h"

#include "app/panes/HXLogManager.h"
#include "platform/fs/ProgramUser.h"
#include "platform/fs/TrustedFile.h"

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

// A marker found in place: a plain file (not a link) of `owner` or root
// that neither its group nor others may write, checked on the opened file.
bool existingMarkerIsTrusted(const std::filesystem::path& marker, uid_t owner) {
    return platform::fs::TrustedFile::open(marker, nullptr, [owner](uid_t uid) { return uid == owner || uid == 0; })
        .has_value();
}

}  // namespace

TimeZoneMarker::Outcome TimeZoneMarker::create(const std::filesystem::path& marker) {
    return create(marker, ::geteuid());
}

TimeZoneMarker::Outcome TimeZoneMarker::create(const std::filesystem::path& marker, uid_t owner) {
    if (!folderIsSafe(marker.parent_path())) {
        HXLog("Not creating " + marker.string() + ": its folder is open to others");
        return Outcome::Refused;
    }
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && existingMarkerIsTrusted(marker, owner)) return Outcome::AlreadyThere;
        HXLog("Refusing " + marker.string() + ": it is not a file of this user that only it may write");
        return Outcome::Refused;
    }
    // The umask may only narrow the mode; this makes sure it is the owner's alone.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, "1", 1) == 1;
    ::close(fd);
    return written ? Outcome::Created : Outcome::Refused;
}
