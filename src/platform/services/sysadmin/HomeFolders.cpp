/*
 * Makes, checks, renames and removes home folders through one open descriptor of the homes folder.
 * Most methods open a Parent for the length of the call and hand its descriptor to the helpers,
 * which name entries relative to it and do not follow a link at the entry. A new home goes through
 * createTemporary() and then moveIntoPlace(), with moveAside() or removeIfEmpty() to free the
 * final name first. The class keeps no state between calls: temporaryHomes() finds unfinished
 * homes again from their name prefix alone.
 */
#include "platform/services/sysadmin/HomeFolders.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::services::sysadmin {
namespace {

constexpr const char* kTemporaryPrefix = ".creating-";
constexpr const char* kMovedAsideInfix = "~moved-aside-";
constexpr int kMaxMoveAsideTries = 100;

// The homes folder, open; made first when `make` (and it is missing).
int openParent(bool make, Error* error) {
    auto parent = fs::underRoot("/home");
    if (make && !fs::createDirectories(parent, 0755, {}, error))
        return -1;
    // O_NOFOLLOW makes the open fail when the homes folder itself is a link, and O_DIRECTORY when
    // it is something other than a folder. Both arrive here as -1 with `error` filled in.
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && error)
        *error = fs::fileError(errno, "open", parent);
    return fd;
}

// Owns the descriptor of the homes folder for one operation. Callers must check open() before they
// use fd(), which is -1 after a failed open.
class Parent {
public:
    explicit Parent(bool make, Error* error = nullptr) : fd_(openParent(make, error)) {}
    ~Parent() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, by then perhaps reused for another
    // file.
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;
    int fd() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_;
};

std::vector<std::string> entriesOf(int dirFd) {
    std::vector<std::string> names;
    // closedir() also closes the descriptor given to fdopendir(), so it gets a duplicate and the
    // caller's stays usable. Both share one read position, so `dirFd` must be freshly opened or
    // the listing would start part-way; the callers here pass one they have not read from.
    if (DIR* dir = ::fdopendir(::dup(dirFd))) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Removes the entry `name` of the folder `dirFd`, and, when it is a folder,
// all it holds. Links are removed, never followed.
bool removeEntry(int dirFd, const std::string& name) {
    struct stat info {};
    // An entry that is already gone counts as removed, which lets a removal be repeated after it
    // was interrupted.
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dirFd, name.c_str(), 0) == 0;
    int childFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0)
        return false;
    bool ok = true;
    // The names are collected before the first one is deleted, so deleting does not disturb the
    // listing. The recursive call stands before `&& ok` so that it still runs after an earlier
    // child failed: as much as possible is removed, and the result is false all the same.
    for (const std::string& child : entriesOf(childFd))
        ok = removeEntry(childFd, child) && ok;
    ::close(childFd);
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

HomeFolders::Entry entryIn(int dirFd, const std::string& name) {
    struct stat info {};
    // Only a missing entry is Absent. Other failures answer Other, so that a name that could not
    // be examined is not taken for a free one or an empty folder.
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? HomeFolders::Entry::Absent : HomeFolders::Entry::Other;
    if (!S_ISDIR(info.st_mode))
        return HomeFolders::Entry::Other;
    int childFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0)
        return HomeFolders::Entry::Other;
    const bool empty = entriesOf(childFd).empty();
    ::close(childFd);
    return empty ? HomeFolders::Entry::EmptyFolder : HomeFolders::Entry::Other;
}

// Makes the folder `name` (0700, owned by uid:gid) in `dirFd`.
bool makeHome(int dirFd, const std::string& name, uid_t uid, gid_t gid, Error* error) {
    const auto path = fs::underRoot(HomeFolders::systemPathFor(name));
    // mkdirat() fails with EEXIST for whatever holds the name, even a link that leads nowhere, so
    // an existing entry is never adopted as the home.
    if (::mkdirat(dirFd, name.c_str(), 0700) != 0) {
        if (error)
            *error = fs::fileError(errno, "mkdir", path);
        return false;
    }
    // A sandbox run by an ordinary user cannot give files away; its homes stay
    // that user's. Everywhere else the home belongs to its user.
    const bool mayChown = ::geteuid() == 0 || !fs::isSandbox();
    // When the owner cannot be set, the folder just made is taken away again, so a failed call
    // leaves no home with the wrong owner behind.
    if (mayChown && ::fchownat(dirFd, name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
        if (error)
            *error = fs::fileError(errno, "chown", path);
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        return false;
    }
    return true;
}

std::string temporaryName(const std::string& shortName) { return kTemporaryPrefix + shortName; }

// The first attempt has the bare time, later ones a number after it: "anna~moved-aside-<time>",
// then "anna~moved-aside-<time>-1". The number is needed because the time has whole seconds only,
// and two moves can fall within the same one.
std::string movedAsideName(const std::string& shortName, int attempt) {
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    std::string name = shortName + kMovedAsideInfix + fmt::format("{:%Y%m%dT%H%M%SZ}", now);
    return attempt == 0 ? name : fmt::format("{}-{}", name, attempt);
}

}  // namespace

std::string HomeFolders::systemPathFor(const std::string& shortName) { return "/home/" + shortName; }

std::string HomeFolders::temporarySystemPathFor(const std::string& shortName) {
    return systemPathFor(temporaryName(shortName));
}

bool HomeFolders::create(const std::string& shortName, uid_t uid, gid_t gid, Error* error) {
    Parent parent(true, error);
    return parent.open() && makeHome(parent.fd(), shortName, uid, gid, error);
}

bool HomeFolders::remove(const std::string& shortName) {
    Parent parent(false);
    return !parent.open() || removeEntry(parent.fd(), shortName);
}

HomeFolders::Entry HomeFolders::entryAt(const std::string& shortName) {
    Parent parent(false);
    return parent.open() ? entryIn(parent.fd(), shortName) : Entry::Absent;
}

// The entry is checked first, but rmdir semantics (AT_REMOVEDIR) decide: a file that appears
// between the check and the removal makes unlinkat() fail, and the folder stays.
bool HomeFolders::removeIfEmpty(const std::string& shortName) {
    Parent parent(false);
    if (!parent.open() || entryIn(parent.fd(), shortName) != Entry::EmptyFolder)
        return false;
    return ::unlinkat(parent.fd(), shortName.c_str(), AT_REMOVEDIR) == 0;
}

std::optional<std::string> HomeFolders::moveAside(const std::string& shortName, Error* error) {
    Parent parent(false, error);
    if (!parent.open())
        return std::nullopt;
    // Attempts run from 0 to 99, so the last suffix tried is "-99". Only EEXIST leads to another
    // attempt; another error, such as ENOENT when nothing is at the name, ends the call at once.
    for (int attempt = 0; attempt < kMaxMoveAsideTries; ++attempt) {
        const std::string aside = movedAsideName(shortName, attempt);
        // Never over something: the name is taken only when it is free.
        if (::renameat2(parent.fd(), shortName.c_str(), parent.fd(), aside.c_str(), RENAME_NOREPLACE) == 0) {
            ::fsync(parent.fd());
            return systemPathFor(aside);
        }
        if (errno != EEXIST) {
            if (error)
                *error = fs::fileError(errno, "rename", fs::underRoot(systemPathFor(shortName)));
            return std::nullopt;
        }
    }
    if (error)
        *error = fs::fileError(EEXIST, "rename", fs::underRoot(systemPathFor(shortName)));
    return std::nullopt;
}

bool HomeFolders::createTemporary(const std::string& shortName, uid_t uid, gid_t gid, Error* error) {
    Parent parent(true, error);
    if (!parent.open())
        return false;
    const std::string name = temporaryName(shortName);
    // makeHome() refuses an existing name, so what an interrupted creation left under the
    // temporary name has to go first, with its contents.
    if (!removeEntry(parent.fd(), name)) {
        if (error)
            *error = fs::fileError(errno, "remove", fs::underRoot(systemPathFor(name)));
        return false;
    }
    return makeHome(parent.fd(), name, uid, gid, error);
}

bool HomeFolders::moveIntoPlace(const std::string& shortName, Error* error) {
    Parent parent(false, error);
    if (!parent.open())
        return false;
    // rename() replaces an empty folder and refuses anything else at the name.
    if (::renameat(parent.fd(), temporaryName(shortName).c_str(), parent.fd(), shortName.c_str()) != 0) {
        if (error)
            *error = fs::fileError(errno, "rename", fs::underRoot(systemPathFor(shortName)));
        return false;
    }
    ::fsync(parent.fd());
    return true;
}

bool HomeFolders::removeTemporary(const std::string& shortName) {
    Parent parent(false);
    return !parent.open() || removeEntry(parent.fd(), temporaryName(shortName));
}

std::vector<std::string> HomeFolders::temporaryHomes() {
    std::vector<std::string> names;
    Parent parent(false);
    if (!parent.open())
        return names;
    const std::string prefix = kTemporaryPrefix;
    for (const std::string& entry : entriesOf(parent.fd())) {
        // The size test leaves out an entry that is the bare prefix, which would give an empty
        // short name. ".creating-anna" passes and gives "anna", the text after the ten characters
        // of the prefix.
        if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0)
            names.push_back(entry.substr(prefix.size()));
    }
    return names;
}

}  // namespace platform::services::sysadmin
