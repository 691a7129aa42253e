/*
 * Gathers the facts about this machine's accounts once and then answers questions from that
 * snapshot. load() reads the user records, asks the disk-encryption service for the disk's users
 * and, inside that reply, for the secure-token holders; the second reply builds the object and
 * hands it over. The constructor filters the records and matches them to both UUID sets. Later
 * queries go through that list without asking the services again, while each password check makes
 * a fresh call.
 */
#include "platform/migration/ThisComputer.h"

#include "platform/directory/DirectoryNode.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/directory/UserDatabase.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/storage/DiskEncryptionBusNames.h"

#include <atomic>
#include <memory>

namespace platform::migration {

namespace {
// Ordinary accounts begin here; lower ids are the system's own.
constexpr std::uint32_t kFirstOrdinaryUID = 501;

// An empty result means the local node did not open and the password was never tried, which
// differs from a wrong password.
std::optional<bool> checkAccountPassword(const directory::UserRecord& record, const Secret& password) {
    auto node = directory::DirectoryNode::open(directory::DirectoryNode::kLocalNodeName);
    if (!node) return std::nullopt;
    return node->verifyPassword(record.shortName, password);
}

bool checkDiskPassword(const Secret& password) {
    // Called off the main thread; the service answers within its own bound,
    // and a lost answer counts as a wrong password.
    auto answered = BoundedWait::make(storage::kDiskEncryptionCallBound);
    // Shared with the callback, so an answer arriving after the wait has ended still writes to
    // live memory.
    auto right = std::make_shared<std::atomic<bool>>(false);
    storage::DiskEncryptionService::shared().checkDiskPassword(password, [answered, right](bool matches) {
        // The result is stored before signal(), so a woken waiter reads it and not the initial
        // false.
        if (answered->claim()) *right = matches;
        answered->signal();
    });
    return answered->wait() && right->load();
}
}  // namespace

ThisComputer::ThisComputer(Facts facts, LocalUser::PasswordCheck passwordCheck, DiskPasswordCheck diskPasswordCheck)
    : records_(std::move(facts.records)), diskBased_(facts.diskBased), diskPasswordCheck_(std::move(diskPasswordCheck)) {
    for (const auto& record : records_) {
        if (!isMigratable(record)) continue;
        // The UUID joins an account to the service's answers; one missing from a set gives false.
        // passwordCheck is not moved, because the next user needs it too.
        users_.push_back(std::make_shared<LocalUser>(record, facts.secureTokenUUIDs.count(record.uuid) != 0,
                                                     facts.diskUserUUIDs.count(record.uuid) != 0, passwordCheck));
    }
}

// Uid 501 named "anna" passes; uid 500 does not, nor does "_www" whatever its uid. The empty()
// test must precede front(), which is undefined on an empty string.
bool ThisComputer::isMigratable(const directory::UserRecord& record) {
    return record.uid >= kFirstOrdinaryUID && !record.demoUser && !record.shortName.empty() &&
           record.shortName.front() != '_';
}

std::vector<std::shared_ptr<LocalUser>> ThisComputer::secureTokenAdministrators() const {
    std::vector<std::shared_ptr<LocalUser>> out;
    for (const auto& user : users_)
        if (user->isAdministrator() && user->hasSecureToken()) out.push_back(user);
    return out;
}

std::vector<std::shared_ptr<LocalUser>> ThisComputer::diskEncryptionUsers() const {
    std::vector<std::shared_ptr<LocalUser>> out;
    for (const auto& user : users_)
        if (user->isDiskEncryptionEnabled()) out.push_back(user);
    return out;
}

bool ThisComputer::acceptsDiskPassword(const Secret& password) const {
    // Calling an empty std::function would throw, so an unset check refuses every password; an
    // empty password is refused without asking.
    return diskPasswordCheck_ && !password.empty() && diskPasswordCheck_(password);
}

void ThisComputer::load(std::function<void(std::shared_ptr<ThisComputer>)> done) {
    auto facts = std::make_shared<Facts>();
    // When the database gives no value the list is empty, and done still receives a computer, one
    // without users.
    facts->records = directory::UserDatabase::users().value_or(std::vector<directory::UserRecord>{});
    auto& service = storage::DiskEncryptionService::shared();
    service.diskUsers([facts, done = std::move(done)](std::vector<storage::DiskUnlockUsers::DiskUser> diskUsers) {
        // Entries of another type are skipped, so their UUIDs mark no account as able to unlock
        // the disk.
        for (const auto& user : diskUsers)
            if (user.type == storage::DiskUnlockUsers::kAccountUserType) facts->diskUserUUIDs.insert(user.uuid);
        storage::DiskEncryptionService::shared().secureTokenUsers([facts, done](std::vector<std::string> holders) {
            facts->secureTokenUUIDs.insert(holders.begin(), holders.end());
            // This is the last use of the shared facts, so they can be moved out.
            done(std::make_shared<ThisComputer>(std::move(*facts), checkAccountPassword, checkDiskPassword));
        });
    });
}

}  // namespace platform::migration
