/*
 * Replaces, creates and removes files through an open descriptor of their folder, and reads
 * regular files whole by path. Operations that change a file first walk to its parent folder
 * component by component, then address the last component relative to that descriptor, so the
 * folder reached is the folder changed. Replacement has two phases: staging writes a temporary
 * file beside the target, and publishing renames it into place. The folder descriptor kept in the
 * staged object marks a temporary file still owed a rename or a removal. Helpers hand errno values
 * up through an int, which the public functions turn into an Error.
 */
#include "platform/fs/FileIO.h"
#include "platform/fs/RemoveOwnedFile.h"

#include "platform/fs/Root.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::fs {
namespace {

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    // The source is left at -1, so its destructor closes nothing and the descriptor has one owner.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without this test a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over: closing it is the caller's.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports whether the close itself succeeded (a delayed write
    // error shows up here on some file systems).
    bool close() {
        // Forgets the number before closing it, so the destructor cannot close it a second time,
        // when it may already belong to another open file. An empty handle counts as success.
        int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

void report(Error* error, int code, std::string_view operation, const std::filesystem::path& path) {
    if (error) *error = fileError(code, operation, path);
}

// Why an openat of a folder component failed: a link shows as ELOOP even when
// the kernel answered ENOTDIR (O_DIRECTORY | O_NOFOLLOW on a link).
int componentError(int dirfd, const std::string& name, int err) {
    // The caller's errno arrives by value, so this lookup may overwrite the global one. When the
    // lookup fails or finds no link, the original code stands.
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
    return err;
}

bool applyOwnerAndMode(int fd, std::optional<uid_t> uid, std::optional<gid_t> gid, mode_t mode, int& err) {
    if (uid || gid) {
        // An id of -1 tells fchown to leave that id alone: with uid 0 and no gid the call is
        // fchown(fd, 0, -1).
        if (::fchown(fd, uid ? *uid : static_cast<uid_t>(-1), gid ? *gid : static_cast<gid_t>(-1)) != 0) {
            err = errno;
            return false;
        }
    }
    // After fchown, which may clear set-id bits; and exact, whatever the umask.
    if (::fchmod(fd, mode) != 0) {
        err = errno;
        return false;
    }
    return true;
}

// A folder reached component by component. Below the root no component is
// followed when it is a link; when `create` is set, missing folders are made
// with the mode and owner given.
struct DirectoryWalk {
    bool create = false;
    mode_t mode = 0755;
    Owner owner;

    // Answers a descriptor of the folder itself, or an invalid one with the reason in err.
    // Normalising is purely textual and comes before any folder is opened: /a/b/../c is walked as
    // /a/c and b is never looked at.
    FileDescriptor open(const std::filesystem::path& folder, int& err) const {
        std::error_code ec;
        std::filesystem::path target = std::filesystem::absolute(folder, ec).lexically_normal();
        if (ec) {
            err = ec.value();
            return {};
        }
        std::filesystem::path base = std::filesystem::absolute(root(), ec).lexically_normal();
        // For the base /box, the target /box/a/b gives a/b, while /other gives ../other, whose
        // leading ".." marks it as outside. The base itself gives ".", which the loop skips, so
        // the base's own descriptor is the answer. If the base cannot be worked out, the empty
        // path also counts as outside.
        std::filesystem::path relative = ec ? std::filesystem::path() : target.lexically_relative(base);
        bool underRoot = !relative.empty() && *relative.begin() != "..";
        if (!underRoot) {
            // Outside the root: resolve as the system does.
            base = target.root_path();
            relative = target.relative_path();
        }

        // Opened without O_NOFOLLOW, so the root's own path may contain links; the stricter rule
        // starts with the first component below it.
        FileDescriptor dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid()) {
            err = errno;
            return {};
        }
        for (const auto& part : relative) {
            std::string name = part.string();
            // A trailing slash shows up as an empty last component, which names no further folder.
            if (name.empty() || name == ".") continue;
            // Each component is opened relative to the folder already held, so renaming a folder
            // higher up cannot redirect the rest of the walk. The move below closes the parent
            // once the child is open.
            FileDescriptor next = step(dir.get(), name, underRoot, err);
            if (!next.valid()) return {};
            dir = std::move(next);
        }
        return dir;
    }

private:
    FileDescriptor step(int dirfd, const std::string& name, bool noFollow, int& err) const {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
        FileDescriptor next(::openat(dirfd, name.c_str(), flags));
        if (next.valid()) return next;
        // Only a missing component, and only when creating, goes on to mkdirat. Any other failure
        // ends the walk.
        if (errno != ENOENT || !create) {
            err = componentError(dirfd, name, errno);
            return {};
        }
        // EEXIST means another process made the entry after the openat above; the walk goes on and
        // opens what is there.
        if (::mkdirat(dirfd, name.c_str(), mode) != 0 && errno != EEXIST) {
            err = errno;
            return {};
        }
        // O_NOFOLLOW is added even outside the root: a folder was expected to be made here, so a
        // link found in its place is refused.
        next = FileDescriptor(::openat(dirfd, name.c_str(), flags | O_NOFOLLOW));
        if (!next.valid()) {
            err = componentError(dirfd, name, errno);
            return {};
        }
        // mkdirat cuts the mode by the umask: 0775 under umask 022 makes 0755, and the fchmod in
        // here restores 0775.
        if (!applyOwnerAndMode(next.get(), owner.uid, owner.gid, mode, err)) return {};
        return next;
    }
};

// The folder that holds `path`'s last component, and that component's name.
FileDescriptor openParent(const std::filesystem::path& path, std::string& leaf, int& err) {
    // /a/b/file gives the leaf "file" and opens /a/b; a bare "file" opens "."; /a/b/ has an empty
    // leaf and fails with EISDIR. The default walk creates nothing, so a missing folder is a
    // failure with ENOENT.
    std::filesystem::path normal = path.lexically_normal();
    leaf = normal.filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..") {
        err = EISDIR;
        return {};
    }
    return DirectoryWalk{}.open(normal.parent_path().empty() ? "." : normal.parent_path(), err);
}

// Flushes a folder so a rename or unlink in it survives a crash. File systems
// that cannot flush folders answer EINVAL; there is nothing more to do there.
bool syncDirectory(int dirfd, int& err) {
    if (::fsync(dirfd) == 0 || errno == EINVAL) return true;
    err = errno;
    return false;
}

bool writeAll(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        // A write may take fewer bytes than offered. If 4096 of 10000 are taken, the view shrinks
        // to the remaining 5904 and the loop goes on from there.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name no other writer picks: hidden, beside the target, with a random part.
std::string temporaryName(const std::string& leaf) {
    // The counter separates writers in this process and the pid separates running processes; the
    // random part helps against leftovers from an earlier process with the same pid. The engine is
    // per thread because it has no locking of its own. For the leaf a.plist and pid 42 the first
    // name starts with .a.plist.tmp-42-0.
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format(".{}.tmp-{}-{:x}{:x}", leaf, ::getpid(), counter.fetch_add(1), random() & 0xffffffu);
}

// Creates the temporary file exclusively, retrying on the rare name clash.
FileDescriptor createTemporary(int dirfd, const std::string& leaf, mode_t mode, std::string& name, int& err) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = temporaryName(leaf);
        // O_EXCL makes an existing entry, even a dangling link, fail with EEXIST, so nobody else's
        // file is written to. Set-id bits are masked off here and come only with the later fchmod,
        // once the owner is in place.
        FileDescriptor fd(
            ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
        if (fd.valid()) return fd;
        if (errno != EEXIST) {
            err = errno;
            return {};
        }
    }
    err = EEXIST;
    return {};
}

// Refuses a link or a folder at the target before we put anything beside it.
bool checkTarget(int dirfd, const std::string& leaf, int& err) {
    struct stat st {};
    // A missing target is fine: the rename will then simply create it.
    if (::fstatat(dirfd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        err = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        err = ELOOP;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return false;
    }
    return true;
}

}  // namespace

Error fileError(int code, std::string_view operation, const std::filesystem::path& path) {
    Dictionary info;
    // With ENOENT, "read" and /a/b this gives "Could not read /a/b: " followed by the system's
    // text for the code.
    info[kErrorLocalizedDescriptionKey] = fmt::format("Could not {} {}: {}", operation, path.string(), std::strerror(code));
    return Error(kErrorDomain, code, Value(std::move(info)));
}

std::optional<std::string> readFile(const std::filesystem::path& path, bool noFollow, Error* error) {
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both are needed because the file type is only
    // checked after the open.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    FileDescriptor fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        report(error, errno, "read", path);
        return std::nullopt;
    }
    // Asks the open descriptor and not the path, so the type checked is that of the very file
    // being read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        report(error, errno, "read", path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        report(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "read", path);
        return std::nullopt;
    }
    std::string contents;
    // The size is only a hint for the allocation. Reading goes on until read answers 0, so a file
    // that grows meanwhile, or one under /proc that reports size 0, is still read to its end.
    contents.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            report(error, errno, "read", path);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    return contents;
}

std::optional<StagedFile> StagedFile::stage(const std::filesystem::path& path, std::string_view bytes,
                                            const WriteOptions& options, Error* error) {
    int err = 0;
    std::string leaf;
    FileDescriptor dir = openParent(path, leaf, err);
    if (!dir.valid() || !checkTarget(dir.get(), leaf, err)) {
        report(error, err, "write", path);
        return std::nullopt;
    }

    std::string temporary;
    // From here on the temporary file exists, so later failures are gathered in `written` and pass
    // through the one cleanup below.
    FileDescriptor file = createTemporary(dir.get(), leaf, options.mode, temporary, err);
    if (!file.valid()) {
        report(error, err, "write", path);
        return std::nullopt;
    }
    // The mode is set after the bytes because writing to a file can clear its set-id bits. Both
    // come before the fsync, so the flush covers the owner and mode too.
    bool written = writeAll(file.get(), bytes, err) &&
                   applyOwnerAndMode(file.get(), options.uid, options.gid, options.mode, err);
    if (written && options.fsyncFile && ::fsync(file.get()) != 0) {
        err = errno;
        written = false;
    }
    // The close always runs, but its error is taken only when nothing failed earlier, so the first
    // cause is the one reported.
    if (!file.close() && written) {
        err = errno;
        written = false;
    }
    if (!written) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        report(error, err, "write", path);
        return std::nullopt;
    }
    StagedFile staged;
    staged.path_ = path;
    staged.leaf_ = std::move(leaf);
    staged.temporary_ = std::move(temporary);
    staged.flushFolder_ = options.fsyncDirectory;
    // Setting folder_ makes the object responsible for the temporary file: until publish() takes
    // the descriptor, discard() removes the file and closes the folder.
    staged.folder_ = dir.release();
    return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      leaf_(std::move(other.leaf_)),
      temporary_(std::move(other.temporary_)),
      folder_(std::exchange(other.folder_, -1)),
      flushFolder_(other.flushFolder_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The temporary file this object still holds is removed first; overwriting the members
        // would leave it behind and leak its folder descriptor.
        discard();
        path_ = std::move(other.path_);
        leaf_ = std::move(other.leaf_);
        temporary_ = std::move(other.temporary_);
        folder_ = std::exchange(other.folder_, -1);
        flushFolder_ = other.flushFolder_;
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    // A folder_ of -1 means published, moved from or already discarded, so there is nothing to
    // undo. A failing unlink is ignored, as there is no caller to tell.
    if (folder_ < 0) return;
    ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(std::exchange(folder_, -1));
}

bool StagedFile::publish(Error* error) {
    if (folder_ < 0) {
        report(error, EINVAL, "write", path_);
        return false;
    }
    // Taking the descriptor out at the start makes this a single attempt: whatever happens below,
    // the destructor finds nothing to do. The failure branch therefore has to remove the temporary
    // file itself.
    FileDescriptor dir(std::exchange(folder_, -1));
    int err = 0;
    // The target is checked again right before the rename: a link put there
    // meanwhile would be replaced, not followed, but is still refused.
    if (!checkTarget(dir.get(), leaf_, err) ||
        ::renameat(dir.get(), temporary_.c_str(), dir.get(), leaf_.c_str()) != 0) {
        // checkTarget sets err when it refuses, so 0 here means renameat failed. Its errno is
        // saved before the unlinkat can change it.
        if (err == 0) err = errno;
        ::unlinkat(dir.get(), temporary_.c_str(), 0);
        report(error, err, "write", path_);
        return false;
    }
    // The rename has already happened here. The different wording in the error tells this failure
    // from one that came before the new file took its place.
    if (flushFolder_ && !syncDirectory(dir.get(), err)) {
        report(error, err, "flush the folder of", path_);
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const WriteOptions& options,
                         Error* error) {
    auto staged = StagedFile::stage(path, bytes, options, error);
    // When staging fails it has already filled `error`, and publish() is not called.
    return staged && staged->publish(error);
}

bool createFile(const std::filesystem::path& path, mode_t mode, const Owner& owner, Error* error) {
    int err = 0;
    std::string leaf;
    FileDescriptor dir = openParent(path, leaf, err);
    if (!dir.valid()) {
        report(error, err, "create", path);
        return false;
    }
    // Works on the target in place, without a temporary file. O_NONBLOCK keeps the open from
    // waiting on a pipe that has no reader.
    FileDescriptor file(::openat(dir.get(), leaf.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                 mode & 0777));
    if (!file.valid()) {
        report(error, errno, "create", path);
        return false;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        report(error, errno, "create", path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        report(error, EINVAL, "create", path);
        return false;
    }
    // The mode given to openat counts only for a new file and is cut by the umask, so owner and
    // mode are applied here for new and existing files alike.
    bool ok = applyOwnerAndMode(file.get(), owner.uid, owner.gid, mode, err);
    if (ok && ::fsync(file.get()) != 0) {
        err = errno;
        ok = false;
    }
    if (!file.close() && ok) {
        err = errno;
        ok = false;
    }
    // The file's own fsync does not cover its name in the folder, which may be new.
    if (ok) ok = syncDirectory(dir.get(), err);
    if (!ok) report(error, err, "create", path);
    return ok;
}

bool createDirectories(const std::filesystem::path& path, mode_t mode, const Owner& owner, Error* error) {
    int err = 0;
    // The walk does all the work; the descriptor only shows that the last folder was reached, and
    // closes on return.
    FileDescriptor dir = DirectoryWalk{true, mode, owner}.open(path, err);
    if (!dir.valid()) {
        report(error, err, "create the folder", path);
        return false;
    }
    return true;
}

bool removeFile(const std::filesystem::path& path, Error* error) {
    int err = 0;
    std::string leaf;
    FileDescriptor dir = openParent(path, leaf, err);
    if (!dir.valid()) {
        report(error, err, "remove", path);
        return false;
    }
    // Without AT_REMOVEDIR a folder is refused, and a link is removed without touching what it
    // points to.
    if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) {
        report(error, errno, "remove", path);
        return false;
    }
    if (!syncDirectory(dir.get(), err)) {
        report(error, err, "flush the folder of", path);
        return false;
    }
    return true;
}

bool removeFileOwnedBy(const std::filesystem::path& path, const std::vector<uid_t>& owners, Error* error) {
    int err = 0;
    std::string leaf;
    FileDescriptor dir = openParent(path, leaf, err);
    if (!dir.valid()) {
        report(error, err, "remove", path);
        return false;
    }
    struct stat st {};
    if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report(error, errno, "remove", path);
        return false;
    }
    // The type is judged before the owner, so a link owned by a listed user still gives ELOOP. An
    // empty owner list refuses every regular file with EPERM.
    err = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (err == 0 && std::find(owners.begin(), owners.end(), st.st_uid) == owners.end()) err = EPERM;
    if (err != 0) {
        report(error, err, "remove", path);
        return false;
    }
    if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) {
        report(error, errno, "remove", path);
        return false;
    }
    if (!syncDirectory(dir.get(), err)) {
        report(error, err, "flush the folder of", path);
        return false;
    }
    return true;
}

}  // namespace platform::fs
