/*
 * Reads and changes the user records file under a file lock shared by processes. Lookups go
 * through users(), which takes the shared lock for one read; a change goes through begin(), which
 * takes the exclusive lock, reads the records and hands both to a Transaction. The caller edits
 * the records in memory, calls commit() to write them, and destroys the transaction to let the
 * lock go. Verifiers come from and go to the process-wide VerifierStore, if one is set.
 */
#include "platform/directory/UserDatabase.h"

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace platform::directory {
namespace {

Error databaseError(UserDatabase::ErrorCode code, const std::string& what) {
    return Error(UserDatabase::kErrorDomain, code,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value("User database: " + what)}}));
}

// Opens (creating) the lock file and takes the lock; -1 on failure.
int lock(int operation, Error* error) {
    if (!fs::createDirectories(UserDatabase::folder(), 0755, {}, error))
        return -1;
    // O_CLOEXEC matters for the lock: a flock belongs to the open file description, so a child
    // program that inherited the descriptor could keep the lock held.
    int fd = ::open(UserDatabase::lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && operation == LOCK_SH)  // readers that may not create it read without it
        fd = ::open(UserDatabase::lockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = databaseError(UserDatabase::Locked, "cannot open the lock file");
        return -1;
    }
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        if (error)
            *error = databaseError(UserDatabase::Locked, "cannot lock");
        return -1;
    }
    return fd;
}

std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const VerifierStore>& storeSlot() {
    static std::shared_ptr<const VerifierStore> store;
    return store;
}

// Copies the pointer under the mutex, so a caller goes on using its store after setVerifierStore()
// has put in another.
std::shared_ptr<const VerifierStore> verifierStore() {
    std::lock_guard lock(storeMutex());
    return storeSlot();
}

void unlock(int fd) {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// The records' new file, written and flushed on a worker while the caller
// stores the verifiers, and waited for within kRecordsWriteBound. A staged
// file nobody takes (the caller failed, or gave up waiting) removes itself.
class RecordsStaging {
public:
    RecordsStaging(std::filesystem::path path, std::string bytes, const fs::WriteOptions& options)
        : path_(std::move(path)), written_(BoundedWait::make(UserDatabase::kRecordsWriteBound)) {
        // The worker shares ownership of the result and the wait and has its own copies of the
        // path and bytes, so nothing it uses depends on the lifetime of this object.
        DispatchQueue::global(QoS::UserInitiated)->async(
            [path = path_, bytes = std::move(bytes), options, result = result_, written = written_] {
                Error error;
                auto file = fs::StagedFile::stage(path, bytes, options, &error);
                // A failed claim means the bound ran out: the result is left untouched, and the
                // staged file goes with this local variable.
                if (written->claim()) {
                    result->file = std::move(file);
                    result->error = std::move(error);
                }
                written->signal();
            });
    }
    RecordsStaging(const RecordsStaging&) = delete;
    RecordsStaging& operator=(const RecordsStaging&) = delete;
    // Lets the worker finish first, so that a staged file not taken is gone
    // before the caller's lock is.
    ~RecordsStaging() { written_->wait(); }

    // The staged file; nothing, with the reason in `error`, when it could
    // not be written in time.
    std::optional<fs::StagedFile> take(Error* error) {
        if (!written_->wait()) {
            if (error) *error = fs::fileError(ETIMEDOUT, "write", path_);
            return std::nullopt;
        }
        if (!result_->file && error) *error = std::move(result_->error);
        return std::move(result_->file);
    }

private:
    struct Result {
        std::optional<fs::StagedFile> file;
        Error error;
    };
    std::filesystem::path path_;
    std::shared_ptr<Result> result_ = std::make_shared<Result>();
    std::shared_ptr<BoundedWait> written_;
};

// Reads both files; the caller holds a lock.
std::optional<std::vector<UserRecord>> readRecords(Error* error) {
    fs::PropertyListReadStatus status;
    auto document = fs::readPropertyListFile(UserDatabase::usersPath(),
                                             {true, Value::Type::Dictionary}, &status, error);
    std::vector<UserRecord> records;
    if (!document) {
        if (status == fs::PropertyListReadStatus::Missing)
            return records;
        if (error)
            *error = databaseError(UserDatabase::Unreadable, "users.plist cannot be read");
        return std::nullopt;
    }
    if (const Value* users = document->find("Users"); users && users->arrayValue()) {
        for (const Value& entry : *users->arrayValue()) {
            // An entry that fromValue() refuses is left out; it does not fail the read.
            if (auto record = UserRecord::fromValue(entry))
                records.push_back(std::move(*record));
        }
    }
    // The stored form has no verifiers, so the store adds them once the list of records is
    // complete.
    if (auto store = verifierStore())
        store->fill(records);
    return records;
}

}  // namespace

std::filesystem::path UserDatabase::folder() { return fs::underRoot("/var/lib/arvenel/directory"); }
std::filesystem::path UserDatabase::usersPath() { return folder() / "users.plist"; }

void UserDatabase::setVerifierStore(std::shared_ptr<const VerifierStore> store) {
    std::lock_guard lock(storeMutex());
    storeSlot() = std::move(store);
}
std::filesystem::path UserDatabase::lockPath() { return folder() / "users.lock"; }

std::optional<std::vector<UserRecord>> UserDatabase::users(Error* error) {
    // Checked before locking, so that asking an absent database creates neither the folder nor the
    // lock file.
    if (!std::filesystem::exists(usersPath()))
        return std::vector<UserRecord>{};
    // A failed lock does not stop the read; unlock() ignores the -1.
    int fd = lock(LOCK_SH, error);
    auto records = readRecords(error);
    unlock(fd);
    return records;
}

// Calls users() without an error, so an unreadable database and an unknown name give the same
// empty answer. The first match in file order wins.
std::optional<UserRecord> UserDatabase::userWithShortName(std::string_view shortName) {
    auto all = users();
    if (!all)
        return std::nullopt;
    auto it = std::find_if(all->begin(), all->end(), [&](const UserRecord& r) { return r.shortName == shortName; });
    return it == all->end() ? std::nullopt : std::optional<UserRecord>(*it);
}

std::optional<UserRecord> UserDatabase::userWithFullName(std::string_view fullName) {
    auto all = users();
    if (!all)
        return std::nullopt;
    auto it = std::find_if(all->begin(), all->end(), [&](const UserRecord& r) { return r.fullName == fullName; });
    return it == all->end() ? std::nullopt : std::optional<UserRecord>(*it);
}

std::optional<UserRecord> UserDatabase::userWithUID(std::uint32_t uid) {
    auto all = users();
    if (!all)
        return std::nullopt;
    auto it = std::find_if(all->begin(), all->end(), [&](const UserRecord& r) { return r.uid == uid; });
    return it == all->end() ? std::nullopt : std::optional<UserRecord>(*it);
}

std::unique_ptr<UserDatabase::Transaction> UserDatabase::begin(Error* error) {
    int fd = lock(LOCK_EX, error);
    if (fd < 0)
        return nullptr;
    // Read under the exclusive lock, so no other process that takes the lock can change the
    // records between this read and the commit.
    auto records = readRecords(error);
    if (!records) {
        unlock(fd);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here on the transaction owns
    // the descriptor.
    return std::unique_ptr<Transaction>(new Transaction(fd, std::move(*records)));
}

// Without a commit() the files stay as they were, since edits to records() live in memory alone.
UserDatabase::Transaction::~Transaction() { unlock(lockFd_); }

bool UserDatabase::Transaction::commit(Error* error) {
    Array users;
    for (const UserRecord& record : records_)
        users.push_back(record.toValue());
    std::string bytes = plist::serialize(Value::dictionary({{"Users", Value(std::move(users))}}));
    fs::WriteOptions open;
    open.mode = 0644;
    // Wraps an error of another domain as Unwritable, keeping its description; one already from
    // kErrorDomain passes through with its own code.
    const auto fail = [error] {
        if (error && error->domain != kErrorDomain)
            *error = databaseError(Unwritable, error->description());
        return false;
    };
    const auto store = verifierStore();
    if (!store) {
        if (!fs::writeFileAtomically(usersPath(), bytes, open, error)) return fail();
        return true;
    }
    // Verifiers first: a crash in between leaves at most a verifier without a
    // record. The records' new file is written and flushed while the
    // verifiers are stored, and takes its place only after them.
    RecordsStaging records(usersPath(), std::move(bytes), open);
    // On failure the new records file is never published, and the destructor of `records` waits
    // for the worker before commit() returns.
    if (!store->write(records_, error)) return fail();
    // The bound has been running since `records` was made: of its 30 seconds, a store that took 10
    // leaves the worker 20 more to finish staging.
    auto staged = records.take(error);
    if (!staged || !staged->publish(error)) return fail();
    return true;
}

std::uint32_t UserDatabase::Transaction::nextFreeUID(std::uint32_t first) const {
    // Uids need not be in order, hence the set. Records added but not yet committed count too:
    // with 501, 502 and 504 taken, a search from 501 gives 503.
    std::set<std::uint32_t> taken;
    for (const UserRecord& record : records_)
        taken.insert(record.uid);
    std::uint32_t uid = first;
    while (taken.count(uid))
        ++uid;
    return uid;
}

}  // namespace platform::directory
