/*
 * Opens a file without following a final link, checks its type, owner and write bits on the open
 * descriptor, and then either reads it whole or keeps it open for a later comparison. Each public
 * entry goes through openChecked(), which yields a descriptor or reports one refusal reason. A
 * caller that uses a file by path calls open() first, uses the path, and then asks isStillAt(),
 * which opens the path afresh and compares device and inode with the held ones.
 */
#include "platform/fs/TrustedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Returns nullopt so that a reader can report and leave in one statement. The caller's refusal is
// written only here, so it keeps its old value on success.
std::optional<std::string> fail(TrustedFile::Refusal why, TrustedFile::Refusal* refusal) {
    if (refusal) *refusal = why;
    return std::nullopt;
}

TrustedFile::Refusal refusalForOpenError(int error) {
    switch (error) {
    case ENOENT:
    // ENOTDIR means that a parent in the path is not a folder, so no file can exist there either.
    case ENOTDIR:
        return TrustedFile::Refusal::Missing;
    case ELOOP:  // what O_NOFOLLOW answers for a symbolic link
        return TrustedFile::Refusal::Link;
    default:
        return TrustedFile::Refusal::Unreadable;
    }
}

// The first failed test decides the reason: a folder with a foreign owner is NotRegular, not
// WrongOwner. Mode 0644 passes; 0664 is refused for its group write bit.
std::optional<TrustedFile::Refusal> checkOpened(const struct stat& st, const TrustedFile::OwnerCheck& owner) {
    if (!S_ISREG(st.st_mode)) return TrustedFile::Refusal::NotRegular;
    if (!owner(st.st_uid)) return TrustedFile::Refusal::WrongOwner;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return TrustedFile::Refusal::Writable;
    return std::nullopt;
}

bool readAll(int fd, std::string& out) {
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            // A signal that arrives before any data is no failure, so the read is repeated.
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Opens the last component without following a link and checks the opened
// file; the descriptor (or -1 with `refusal` set) and its status.
int openChecked(const std::filesystem::path& path, const TrustedFile::OwnerCheck& owner, struct stat& st,
                TrustedFile::Refusal* refusal) {
    // O_NONBLOCK: a pipe planted at the path must not hang the reader before
    // fstat can turn it away; it has no effect on reading a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // errno is taken straight after open(), before another call can overwrite it.
        fail(refusalForOpenError(errno), refusal);
        return -1;
    }
    std::optional<TrustedFile::Refusal> why;
    if (::fstat(fd, &st) != 0) why = TrustedFile::Refusal::Unreadable;
    else why = checkOpened(st, owner);
    if (why) {
        ::close(fd);
        fail(*why, refusal);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> TrustedFile::read(const std::filesystem::path& path, Refusal* refusal,
                                             const OwnerCheck& owner) {
    struct stat st {};
    Descriptor fd(openChecked(path, owner, st, refusal));
    if (fd.get() < 0) return std::nullopt;
    std::string contents;
    if (!readAll(fd.get(), contents)) return fail(Refusal::Unreadable, refusal);
    return contents;
}

std::optional<TrustedFile::Checked> TrustedFile::open(const std::filesystem::path& path, Refusal* refusal,
                                                      const OwnerCheck& owner) {
    struct stat st {};
    const int fd = openChecked(path, owner, st, refusal);
    if (fd < 0) return std::nullopt;
    // The descriptor now belongs to the Checked object, which closes it. The optional is filled by
    // moving from this temporary.
    return Checked(fd, st.st_dev, st.st_ino);
}

TrustedFile::Checked::Checked(Checked&& other) noexcept
    : fd_(other.fd_), device_(other.device_), inode_(other.inode_) {
    // Without this the moved-from object would close the descriptor that the new one holds.
    other.fd_ = -1;
}

TrustedFile::Checked::~Checked() {
    if (fd_ >= 0) ::close(fd_);
}

bool TrustedFile::Checked::isStillAt(const std::filesystem::path& path, const OwnerCheck& owner,
                                     Refusal* refusal) const {
    struct stat st {};
    Descriptor fd(openChecked(path, owner, st, refusal));
    if (fd.get() < 0) return false;
    // An inode number is unique only within its device, so both must match. Replaced is reported
    // only for a file that passed the checks itself; otherwise the refusal from openChecked()
    // stands.
    if (st.st_dev != device_ || st.st_ino != inode_) {
        fail(Refusal::Replaced, refusal);
        return false;
    }
    return true;
}

std::string_view TrustedFile::describe(Refusal refusal) {
    switch (refusal) {
    case Refusal::Missing: return "missing";
    case Refusal::Link: return "a symbolic link";
    case Refusal::NotRegular: return "not a regular file";
    case Refusal::WrongOwner: return "not owned by root";
    case Refusal::Writable: return "writable by group or others";
    case Refusal::Unreadable: return "unreadable";
    case Refusal::Replaced: return "replaced by another file";
    }
    // Reached only for a value outside the enumeration.
    return "unreadable";
}

}  // namespace platform::fs
