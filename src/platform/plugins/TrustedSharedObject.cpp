/*
 * Loads a shared object after checking the type, owner and write permissions of its file, and ties
 * the loaded handle to the lifetime of one object. folderIsTrusted judges a folder and load judges
 * a file; load does not call folderIsTrusted, so a caller needs both.
 */
#include "platform/plugins/TrustedSharedObject.h"

#include <dlfcn.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::plugins {
namespace {

bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

bool TrustedSharedObject::folderIsTrusted(const std::filesystem::path& folder, std::string* why,
                                          const OwnerCheck& owner) {
    struct stat info {};
    // lstat does not follow a link in the last component, so a link to a folder is refused as "not
    // a folder".
    if (::lstat(folder.c_str(), &info) != 0) return fail(why, "missing");
    if (!S_ISDIR(info.st_mode)) return fail(why, "not a folder");
    if (!owner(info.st_uid)) return fail(why, "not owned by root");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return fail(why, "writable by others");
    return true;
}

std::shared_ptr<TrustedSharedObject> TrustedSharedObject::load(const std::filesystem::path& path, std::string* why,
                                                               const OwnerCheck& owner) {
    // The checks are made on an open descriptor, so they are about one file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(why, errno == ELOOP ? "a symbolic link" : "missing or unreadable");
        return nullptr;
    }
    struct stat info {};
    std::string refused;
    if (::fstat(fd, &info) != 0)
        refused = "unreadable";
    else if (!S_ISREG(info.st_mode))
        refused = "not a regular file";
    else if (!owner(info.st_uid))
        refused = "not owned by root";
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        refused = "writable by others";
    if (!refused.empty()) {
        ::close(fd);
        fail(why, refused);
        return nullptr;
    }
    // The loader opens the path again. Only root can replace the file in
    // the checked folder; the identity check below still catches a swap.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    struct stat now {};
    // Device and inode together identify a file. The descriptor is still open here, so the checked
    // file's inode number cannot be reused by a new file before the comparison.
    const bool same = ::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
    ::close(fd);
    if (!handle) {
        const char* error = ::dlerror();
        fail(why, error ? error : "cannot be loaded");
        return nullptr;
    }
    if (!same) {
        ::dlclose(handle);
        fail(why, "replaced while it was checked");
        return nullptr;
    }
    return std::shared_ptr<TrustedSharedObject>(new TrustedSharedObject(handle, path));
}

// Addresses obtained from symbol() must not be used after this, since the object may be unmapped.
TrustedSharedObject::~TrustedSharedObject() { ::dlclose(handle_); }

void* TrustedSharedObject::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace platform::plugins
