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

std::optional<std::string> fail(TrustedFile::Refusal why, TrustedFile::Refusal* refusal) {
    if (refusal) *refusal = why;
    return std::nullopt;
}

TrustedFile::Refusal refusalForOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TrustedFile::Refusal::Missing;
    case ELOOP:  // what O_NOFOLLOW answers for a symbolic link
        return TrustedFile::Refusal::Link;
    default:
        return TrustedFile::Refusal::Unreadable;
    }
}

std::optional<TrustedFile::Refusal> checkOpened(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return TrustedFile::Refusal::NotRegular;
    if (st.st_uid != 0) return TrustedFile::Refusal::WrongOwner;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return TrustedFile::Refusal::Writable;
    return std::nullopt;
}

bool readAll(int fd, std::string& out) {
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::string> TrustedFile::read(const std::filesystem::path& path, Refusal* refusal) {
    // O_NONBLOCK: a pipe planted at the path must not hang the reader before
    // fstat can turn it away; it has no effect on reading a regular file.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return fail(refusalForOpenError(errno), refusal);

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(Refusal::Unreadable, refusal);
    if (auto why = checkOpened(st)) return fail(*why, refusal);

    std::string contents;
    if (!readAll(fd.get(), contents)) return fail(Refusal::Unreadable, refusal);
    return contents;
}

std::string_view TrustedFile::describe(Refusal refusal) {
    switch (refusal) {
    case Refusal::Missing: return "missing";
    case Refusal::Link: return "a symbolic link";
    case Refusal::NotRegular: return "not a regular file";
    case Refusal::WrongOwner: return "not owned by root";
    case Refusal::Writable: return "writable by group or others";
    case Refusal::Unreadable: return "unreadable";
    }
    return "unreadable";
}

}  // namespace platform::fs
