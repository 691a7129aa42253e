/*
 * Keeps one decimal count in a small file, through a descriptor that open obtains once and the
 * destructor closes. load and save work at offset 0 of that descriptor, so they need neither the
 * path nor a file position.
 */
#include "platform/services/useragent/PasswordFailureFile.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::useragent {

std::filesystem::path PasswordFailureFile::pathFor(std::uint32_t uid) {
    return fs::underRoot("/var/lib/arvenel/services/state/corvane.hxuseragent.uid" + std::to_string(uid) +
                         ".failures");
}

std::unique_ptr<PasswordFailureFile> PasswordFailureFile::open(std::uint32_t uid, Error* error) {
    auto path = pathFor(uid);
    // The folders above stay open to the agents (their answers file is there).
    if (!fs::createDirectories(path.parent_path().parent_path(), 0755, {}, error) ||
        !fs::createDirectories(path.parent_path(), 0700, {}, error))
        return nullptr;
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = fs::fileError(errno, "open", path);
        return nullptr;
    }
    struct stat st {};
    // Only a plain file of ours: never one another user could have put there.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        if (error)
            *error = fs::fileError(EPERM, "trust", path);
        return nullptr;
    }
    return std::unique_ptr<PasswordFailureFile>(new PasswordFailureFile(fd));
}

PasswordFailureFile::~PasswordFailureFile() { ::close(fd_); }

std::size_t PasswordFailureFile::load(std::size_t damaged) const {
    char text[32];
    ssize_t got = ::pread(fd_, text, sizeof text, 0);
    if (got == 0)
        return 0;  // a new file: no failures yet
    // A full buffer may hold only part of the text, so it counts as damaged.
    if (got < 0 || static_cast<std::size_t>(got) == sizeof text)
        return damaged;
    std::size_t failures = 0;
    const char* end = text + got;
    // Digits may be followed by one newline at most: 7 with or without it reads as 7, while 7x and
    // -1 are damaged.
    auto [next, problem] = std::from_chars(text, end, failures);
    if (problem != std::errc() || (next != end && !(next + 1 == end && *next == '\n')))
        return damaged;
    return failures;
}

bool PasswordFailureFile::save(std::size_t failures) {
    std::string text = std::to_string(failures) + "\n";
    // The write comes before the cut: truncating first would leave, if interrupted, an empty file
    // that load reads as zero. Going from 12 to 0, a stop in between leaves an extra newline,
    // which load reports as damaged.
    return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0;
}

}  // namespace platform::services::useragent
