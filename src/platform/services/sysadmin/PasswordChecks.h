#pragma once
// The daemon's checks of secrets the setup program may not read itself: an
// existing user's password against the verifier in the user database, and
// the disk password against the disk-encryption service's verifier.
//
// One rule for wrong tries: every secret (each user's password, the disk
// password) has one back-off, the per-user agent's (0.5 s after the first
// wrong password, doubling), capped at 16 s so that a check still answers
// within the 30 s its caller waits. The count is kept for as long as the
// daemon runs, across prompts and callers; a right password clears it. The
// empty password is never right and never counts. Answers come on the
// checks' own queue.

#include "platform/directory/UserRecord.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Secret.h"
#include "platform/services/useragent/PasswordChecker.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class PasswordChecks {
public:
    static constexpr Duration kMaximumDelay = std::chrono::seconds(16);
    using Done = std::function<void(bool right)>;

    explicit PasswordChecks(QueuePtr queue = nullptr);

    // The user a secure token names: the record of that UUID, or for the
    // installer's identifier the account its setup record names.
    static std::optional<directory::UserRecord> userForToken(const std::string& uuid);

    // Whether `password` opens the account of `user` (a user of 501 and up).
    void checkUserPassword(const directory::UserRecord& user, Secret password, Done done);
    void checkDiskPassword(Secret password, Done done);

    // How many wrong tries in a row are on record for `user` (tests).
    std::size_t failuresFor(const directory::UserRecord& user);
    // ... and for the disk password (tests).
    std::size_t diskFailures();

private:
    std::size_t failuresOf(const std::string& key);
    std::shared_ptr<useragent::PasswordChecker> checker(const std::string& key,
                                                        useragent::PasswordChecker::Verify verify);

    QueuePtr queue_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<useragent::PasswordChecker>> checkers_;
};

}  // namespace platform::services::sysadmin
