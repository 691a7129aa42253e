/*
 * Prints the mode, owner and protection class of paths on disk, and reads and writes whole files.
 * Two tables name the paths to look at; each is joined to a resolved root or home, and what is
 * found there is printed rather than compared with the table. Class listings go through the tree
 * walker, which calls back for directories and regular files. The shared state is a cached boot
 * argument flag, which together with the registry answer decides whether a system volume check
 * also covers the user table.
 */
#include "CorvaneKeyStore_libs/ZormFsDiagnostics.h"

#include "CorvaneKeyStore_libs/ZormConnectionTesting.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/platform/FileProtection.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kPathSize = 1024;
constexpr int kRestoreBagClass = 4;

// The path must be a string literal, since sizeof then counts its characters and the terminator:
// "/tmp" gives 5. A pointer would give the pointer's size.
#define ZORM_FS_ENTRY(path, flags, mode, owner, group, cls) {path, sizeof(path), flags, mode, owner, group, cls}

// -1 until the boot arguments were read once; then 0 or 1.
std::atomic<int> bootArgumentFlag{-1};

// Threads that arrive before the flag is set may each read the arguments; the atomic keeps the
// store whole, and later calls use the cached answer.
bool bootArgumentsAskForSharedVolume() {
    int flag = bootArgumentFlag.load();
    if (flag < 0) {
        // Room for 1,023 bytes, as the kernel's buffer has.
        char buffer[kPathSize] = {};
        const std::string arguments = zorm::fs::bootArguments();
        // The last byte of the zeroed buffer is never written, so strstr finds a terminator even
        // when the arguments are cut at 1,023 bytes.
        std::memcpy(buffer, arguments.data(), std::min(arguments.size(), sizeof buffer - 1));
        flag = std::strstr(buffer, "-tessel_shared_datavolume") ? 1 : 0;
        bootArgumentFlag.store(flag);
    }
    return flag == 1;
}

// Resolves `path` into `out` (kPathSize bytes): false when it cannot.
bool resolve(const char* path, char* out) {
    if (!path) return false;
    char resolved[PATH_MAX];
    // realpath needs a PATH_MAX buffer, so the shorter limit is checked afterwards; at most 1,023
    // characters and the terminator reach the copy below.
    if (!::realpath(path, resolved) || std::strlen(resolved) >= kPathSize) return false;
    std::strcpy(out, resolved);
    return true;
}

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

struct ClassListing {
    // -1 lists every class. It is also what a path that cannot be opened reports, so such paths
    // show up in a full listing with class -1.
    int wanted;
};

bool listDirectory(const char* path, void* context) {
    const int wanted = static_cast<ClassListing*>(context)->wanted;
    const int cls = zorm_fs_protection_class(path);
    if (wanted == -1 || cls == wanted) print(fmt::format(" dir: {} {}\n", path, cls));
    // Always descends, because a directory of another class may still hold entries of the wanted
    // one.
    return true;
}

void listFile(const char* path, void* context) {
    const int wanted = static_cast<ClassListing*>(context)->wanted;
    const int cls = zorm_fs_protection_class(path);
    if (wanted == -1 || cls == wanted) print(fmt::format("file: {} {}\n", path, cls));
}

}  // namespace

namespace zorm {

void resetBootArgumentsForTesting() {
    bootArgumentFlag.store(-1);
}

}  // namespace zorm

extern "C" {

// This system's own layout: what the key store expects on the data volume
// and in a user's home.
const zorm_fs_allow_entry zorm_fs_shared_allow_list[] = {
    ZORM_FS_ENTRY("/etc/arvenel", 1, 0755, "root", "root", 0),
    ZORM_FS_ENTRY("/var/lib/arvenel", 1, 0755, "root", "root", 0),
    ZORM_FS_ENTRY("/var/lib/arvenel/keystore", 1, 0700, "root", "root", 4),
    ZORM_FS_ENTRY("/var/log/arvenel", 1, 0755, "root", "root", 0),
    ZORM_FS_ENTRY("/var/tmp", 0, 01777, "root", "root", 0),
    ZORM_FS_ENTRY("/tmp", 1, 01777, "root", "root", 0),
};
const size_t zorm_fs_shared_allow_list_count = sizeof zorm_fs_shared_allow_list / sizeof zorm_fs_shared_allow_list[0];

// These paths are relative to a home directory and start with a slash, because the prefix is
// joined to them with no separator.
const zorm_fs_allow_entry zorm_fs_user_allow_list[] = {
    ZORM_FS_ENTRY("/.config", 1, 0700, "user", "user", 0),
    ZORM_FS_ENTRY("/.local/share", 1, 0700, "user", "user", 0),
    ZORM_FS_ENTRY("/.local/share/keyrings", 1, 0700, "user", "user", 4),
    ZORM_FS_ENTRY("/.cache", 0, 0700, "user", "user", 0),
};
const size_t zorm_fs_user_allow_list_count = sizeof zorm_fs_user_allow_list / sizeof zorm_fs_user_allow_list[0];

bool zorm_fs_supports_enhanced_tessel(void) {
    const bool registry = zorm::fs::fileSystemsEntryHasEnhancedTessel();
    // Read even when the registry already says yes, so that the log line shows both answers.
    const bool bootArgument = bootArgumentsAskForSharedVolume();
    zorm::printLine("zorm_fs_supports_enhanced_tessel", 438,
                    fmt::format("registry: {}, boot_arg: {}", registry ? 1 : 0, bootArgument ? 1 : 0));
    return registry || bootArgument;
}

void zorm_fs_print_entries(const char* prefix, const zorm_fs_allow_entry* table, size_t count) {
    if (!table) return;
    for (size_t i = 0; i < count; ++i) {
        char path[kPathSize];
        // A joined path over 1,023 characters is cut, not overrun. A null prefix or table path
        // counts as empty.
        std::snprintf(path, sizeof path, "%s%s", prefix ? prefix : "", table[i].path ? table[i].path : "");
        struct stat status;
        if (::stat(path, &status) != 0) {
            print(fmt::format("stat failed: {}\n", path));
            continue;
        }
        // The whole mode of the status, file type included (40755 for a directory).
        print(fmt::format("{}: mode={:o}, u/g={}:{} class={}{}\n", path, status.st_mode, status.st_uid,
                          status.st_gid, zorm_fs_protection_class(path),
                          (table[i].flags & ZORM_FS_ENTRY_CHECKED) ? "" : " (skip)"));
    }
}

void zorm_fs_print_allow_lists(void) {
    print("shared allow list:\n");
    for (size_t i = 0; i < zorm_fs_shared_allow_list_count; ++i)
        if (zorm_fs_shared_allow_list[i].flags & ZORM_FS_ENTRY_CHECKED)
            print(fmt::format("<var>{}\n", zorm_fs_shared_allow_list[i].path));
    print("user allow list:\n");
    for (size_t i = 0; i < zorm_fs_user_allow_list_count; ++i)
        if (zorm_fs_user_allow_list[i].flags & ZORM_FS_ENTRY_CHECKED)
            print(fmt::format("<user>{}\n", zorm_fs_user_allow_list[i].path));
}

// The result is 0 on every path, including a root that does not resolve; the findings are only in
// the printed text.
int zorm_fs_check_system_volume(const char* root) {
    char resolved[kPathSize];
    if (!resolve(root, resolved)) return 0;
    zorm_fs_print_entries(resolved, zorm_fs_shared_allow_list, zorm_fs_shared_allow_list_count);
    // Without enhanced support the user table is also looked up under the volume: root "/data"
    // gives "/data/mobile/.config" for its first entry.
    if (!zorm_fs_supports_enhanced_tessel()) {
        const std::string home = std::string(resolved) + "/mobile";
        zorm_fs_print_entries(home.c_str(), zorm_fs_user_allow_list, zorm_fs_user_allow_list_count);
    }
    return 0;
}

int zorm_fs_check_user_home(const char* home) {
    char resolved[kPathSize];
    if (!resolve(home, resolved)) return 0;
    zorm_fs_print_entries(resolved, zorm_fs_user_allow_list, zorm_fs_user_allow_list_count);
    return 0;
}

void zorm_fs_list_protection_classes(const char* path, int protection_class) {
    char resolved[kPathSize];
    if (!resolve(path, resolved)) return;
    // Can live on the stack because the walk finishes before this function returns.
    ClassListing listing{protection_class};
    zorm_fs_walk(resolved, listDirectory, listFile, &listing);
}

// Returns true once the walk has started, even if some entries could not be read. A false from the
// directory callback skips that directory's contents; either callback may be null.
bool zorm_fs_walk(const char* path, zorm_fs_directory_fn on_directory, zorm_fs_file_fn on_file, void* context) {
    if (!path) return false;
    char* roots[] = {const_cast<char*>(path), nullptr};
    // Links are not followed and other file systems are not entered. The working directory stays
    // put, so a relative path handed to a callback can still be opened.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk) return false;
    while (FTSENT* entry = ::fts_read(walk)) {
        switch (entry->fts_info) {
        case FTS_D:
            if (on_directory && !on_directory(entry->fts_path, context)) ::fts_set(walk, entry, FTS_SKIP);
            break;
        case FTS_F:
            if (on_file) on_file(entry->fts_path, context);
            break;
        default:  // post-order visits, links and unreadable entries
            break;
        }
    }
    ::fts_close(walk);
    return true;
}

int zorm_fs_protection_class(const char* path) {
    const int fd = zorm::fs::openRaw(path);
    if (fd < 0) return -1;
    const int cls = zorm::fs::protectionClass(fd);
    ::close(fd);
    return cls;
}

bool zorm_write_restore_bag_file(const char* path, const void* data, size_t length) {
    if (!path || (!data && length)) return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a new file and is narrowed by the umask, so fchmod
    // sets it on an existing one too. The class is set before any data is written.
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || !zorm::fs::setProtectionClass(fd, kRestoreBagClass)) {
        // Saved first, because close may change errno before the message is built.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        zorm::systemLogError(fmt::format("could not create file: {} ({})\n", path, std::strerror(error)));
        return false;
    }
    // A short write is not the end: write until every byte is down or a
    // write fails.
    const auto* p = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, p + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it ends the loop and is
        // reported as EIO.
        if (n <= 0) {
            zorm::systemLogError(fmt::format("failed to write restore bag to disk {}\n",
                                             std::strerror(n < 0 ? errno : EIO)));
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // Some file systems report a delayed write error only on close, so its result decides success.
    return ::close(fd) == 0;
}

bool zorm_read_file(const char* path, uint8_t** out, size_t* out_length) {
    if (!path || !out || !out_length) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        zorm::systemLogError(fmt::format("could not open file: {} ({})\n", path, std::strerror(errno)));
        return false;
    }
    struct stat status;
    // Only a regular file has a size that can be relied on for the allocation below.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    // An empty file still gets one byte, since calloc of 0 may return null and look like a failed
    // allocation.
    auto* buffer = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!buffer) {
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat, or a read error, ends the loop early: 60 of 100 bytes gives
    // false, and the outputs stay unset.
    if (done != size) {
        std::free(buffer);
        return false;
    }
    *out = buffer;
    *out_length = size;
    return true;
}

void zorm_option_not_supported(void) {
    print("This option not supported on this platform\n");
}

}  // extern "C"
