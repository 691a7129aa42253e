#pragma once
// The stand-in directory's user database, under the root:
//
//   var/lib/arvenel/directory/users.plist   {"Users": [record, ...]}, one
//                                           UserRecord per user, in creation
//                                           order; readable by every user
//   var/lib/arvenel/directory/users.lock    every process that writes holds an
//                                           exclusive flock on it; readers a
//                                           shared one
//
// The records' password verifiers are kept apart, by a VerifierStore that
// only the services set (a root-only file of theirs); a process without one,
// such as the setup program, sees and writes records without verifiers and
// never opens that file.

#include "platform/directory/UserRecord.h"
#include "platform/foundation/Error.h"

#include <filesystem>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace platform::directory {

// Where the verifiers of the records are kept.
class VerifierStore {
public:
    virtual ~VerifierStore() = default;
    // Gives each record its verifier, when this process may read them.
    virtual void fill(std::vector<UserRecord>& records) const = 0;
    // Keeps the verifiers of `records` (every other one is dropped).
    virtual bool write(const std::vector<UserRecord>& records, Error* error) const = 0;
};

class UserDatabase {
public:
    static constexpr const char* kErrorDomain = "platform.directory";
    enum ErrorCode : std::int64_t { Unreadable = 1, Unwritable = 2, Locked = 3 };

    // How long a commit waits for the records' new file, written on a
    // worker while the verifiers are stored; past it the commit fails
    // (Unwritable). Well inside the bound of the daemon calls that commit.
    static constexpr std::chrono::seconds kRecordsWriteBound{30};

    static std::filesystem::path folder();
    static std::filesystem::path usersPath();
    static std::filesystem::path lockPath();

    // The verifiers' keeper of this process, set once at a service's start
    // (and by tests); none by default.
    static void setVerifierStore(std::shared_ptr<const VerifierStore> store);

    // Every user (verifiers included when this process has a store). An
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
        // Writes the verifiers (through the store, if any), then the records,
        // each atomically.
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
