#include "platform/services/sysadmin/HomeFolders.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::services::sysadmin {
namespace {

int openParent(Error* error) {
    auto parent = fs::underRoot("/home");
    if (!fs::createDirectories(parent, 0755, {}, error))
        return -1;
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && error)
        *error = fs::fileError(errno, "open", parent);
    return fd;
}

// Removes the entry `name` of the folder `dirFd`, and, when it is a folder,
// all it holds. Links are removed, never followed.
bool removeEntry(int dirFd, const std::string& name) {
    struct stat info {};
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dirFd, name.c_str(), 0) == 0;
    int childFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0)
        return false;
    std::vector<std::string> children;
    if (DIR* dir = ::fdopendir(::dup(childFd))) {
        while (dirent* entry = ::readdir(dir)) {
            std::string child = entry->d_name;
            if (child != "." && child != "..")
                children.push_back(child);
        }
        ::closedir(dir);
    }
    bool ok = true;
    for (const std::string& child : children)
        ok = removeEntry(childFd, child) && ok;
    ::close(childFd);
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

std::string HomeFolders::systemPathFor(const std::string& shortName) { return "/home/" + shortName; }

bool HomeFolders::create(const std::string& shortName, uid_t uid, gid_t gid, Error* error) {
    int parentFd = openParent(error);
    if (parentFd < 0)
        return false;
    bool ok = ::mkdirat(parentFd, shortName.c_str(), 0700) == 0;
    if (!ok && error)
        *error = fs::fileError(errno, "mkdir", fs::underRoot(systemPathFor(shortName)));
    // A sandbox run by an ordinary user cannot give files away; its homes stay
    // that user's. Everywhere else the home belongs to its user.
    bool mayChown = ::geteuid() == 0 || !fs::isSandbox();
    if (ok && mayChown && ::fchownat(parentFd, shortName.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
        if (error)
            *error = fs::fileError(errno, "chown", fs::underRoot(systemPathFor(shortName)));
        ::unlinkat(parentFd, shortName.c_str(), AT_REMOVEDIR);
        ok = false;
    }
    ::close(parentFd);
    return ok;
}

bool HomeFolders::remove(const std::string& shortName) {
    int parentFd = openParent(nullptr);
    if (parentFd < 0)
        return false;
    bool ok = removeEntry(parentFd, shortName);
    ::close(parentFd);
    return ok;
}

}  // namespace platform::services::sysadmin
