#pragma once
// The stand-in directory's user database, under the root:
//
//   var/lib/arvenel/directory/users.plist   {"Users": [record, ...]}, one
//                                           UserRecord per user, in creation
//                                           order; readable by every user
//   var/lib/arvenel/directory/shadow.plist  {"<short name>": "$y$..."}: the
//                                           password verifiers, root only (0600)
//   var/lib/arvenel/directory/users.lock    every process that writes holds an
//                                           exclusive flock on it; readers a
//                                           shared one
//
// Both files are replaced atomically. A reader that is not root sees the
// records without their verifiers.

#include "platform/directory/UserRecord.h"
#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::directory {

class UserDatabase {
public:
    static constexpr const char* kErrorDomain = "platform.directory";
    enum ErrorCode : std::int64_t { Unreadable = 1, Unwritable = 2, Locked = 3 };

    static std::filesystem::path folder();
    static std::filesystem::path usersPath();
    static std::filesystem::path shadowPath();
    static std::filesystem::path lockPath();

    // Every user (verifiers included when this process may read them). An
    // absent database has no users; a damaged one answers nothing.
    static std::optional<std::vector<UserRecord>> users(Error* error = nullptr);
    static std::optional<UserRecord> userWithShortName(std::string_view shortName);
    static std::optional<UserRecord> userWithFullName(std::string_view fullName);
    static std::optional<UserRecord> userWithUID(std::uint32_t uid);

    // A change of the database, holding the exclusive lock from begin() until
    // it is destroyed, so that reading, deciding and writing are one step.
    class Transaction {
    public:
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        std::vector<UserRecord>& records() { return records_; }
        // Writes the records (both files, atomically each).
        bool commit(Error* error = nullptr);
        // The lowest free uid at or above `first`.
        std::uint32_t nextFreeUID(std::uint32_t first = 501) const;

    private:
        friend class UserDatabase;
        Transaction(int lockFd, std::vector<UserRecord> records) : lockFd_(lockFd), records_(std::move(records)) {}
        int lockFd_;
        std::vector<UserRecord> records_;
    };

    static std::unique_ptr<Transaction> begin(Error* error = nullptr);
};

}  // namespace platform::directory
