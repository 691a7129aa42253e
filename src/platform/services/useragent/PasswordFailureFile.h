#pragma once
// How many wrong passwords in a row a user's agent has seen, kept on disk so
// that restarting the agent does not start the count again. The file
//
//   var/lib/arvenel/services/state/corvane.hxuseragent.uid<uid>.failures
//
// lives in the services' root-only state folder and is root's (0600): the
// user whose password is guessed cannot reset it. hxuseragentd opens it
// while it is still root and keeps the descriptor after it gives root up.
// It holds the count as decimal text; anything else reads as the most
// cautious count (the back-off's cap) rather than zero.

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform::services::useragent {

class PasswordFailureFile {
public:
    static std::filesystem::path pathFor(std::uint32_t uid);
    // Opens (creating) the file of `uid`; nothing, with `error`, when it cannot.
    static std::unique_ptr<PasswordFailureFile> open(std::uint32_t uid, Error* error = nullptr);

    ~PasswordFailureFile();
    PasswordFailureFile(const PasswordFailureFile&) = delete;
    PasswordFailureFile& operator=(const PasswordFailureFile&) = delete;

    // The stored count; `damaged` when the file holds no count.
    std::size_t load(std::size_t damaged) const;
    bool save(std::size_t failures);

private:
    explicit PasswordFailureFile(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform::services::useragent
