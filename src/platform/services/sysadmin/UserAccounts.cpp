/*
 * Creates, adopts, changes and removes user records together with their home folders, and keeps
 * the two in step when something fails midway. A creation checks its input, adds the records to a
 * database transaction, notes them in a journal, makes temporary homes, commits, moves the homes
 * into place and clears the journal last. A failure after the note is taken back on the spot, or
 * by undoInterruptedCreations() from the journal when the process ended midway. Changes to records
 * are stored through commit_, which the constructor lets a caller replace.
 */
#include "platform/services/sysadmin/UserAccounts.h"

#include "platform/directory/PasswordPolicy.h"

#include "platform/build/BuildInfo.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/UUID.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/CreationFailurePoint.h"
#include "platform/services/sysadmin/CreationJournal.h"
#include "platform/services/sysadmin/HomeFolders.h"
#include "platform/services/sysadmin/MarkerFiles.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

namespace platform::services::sysadmin {

using directory::PasswordVerifier;
using directory::UserDatabase;
using directory::UserRecord;

namespace {

// 8 shifted left by 20 bits is 8,388,608 bytes, or 8 MiB.
constexpr std::size_t kMaxPictureBytes = 8u << 20;
constexpr std::size_t kMaxHintBytes = 1024;
constexpr std::size_t kMaxUsersPerCall = 64;

// Entries of the dictionary that the record keeps as they are.
const char* const kKeptKeys[] = {"kDW",
                                 "kDWUsername",
                                 "kCirrantUsername",
                                 "kCorvaneIDResetsPassword",
                                 "kCirrantParentallyControlled",
                                 "kCirrantFamily",
                                 "kSkipUserLogin"};

// Marks a record that an installer's account became: it is the new user's now.
constexpr const char* kAdoptedKey = "AdoptedFromInstaller";

// Returns false so that bool methods can return it directly; others follow it with a comma and
// their own failure value.
bool fail(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

// An absent key and a value of the wrong type both give nothing; the flag tells them apart. It is
// set but never cleared here, so one flag can gather several reads.
std::optional<std::string> optionalString(const ipc::SecretDictionary& info, const char* key, bool& wrongType) {
    const Value* value = info.value(key);
    if (!value)
        return std::nullopt;
    if (!value->stringValue()) {
        wrongType = true;
        return std::nullopt;
    }
    return *value->stringValue();
}

// Refuses control characters. The cast matters where char is signed: a UTF-8 byte such as 0xC3
// would otherwise be negative, fall below 0x20 and be refused.
bool isValidHint(const std::string& hint) {
    return hint.size() <= kMaxHintBytes && std::none_of(hint.begin(), hint.end(), [](char c) {
               unsigned char u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f;
           });
}

// A missing, non-integer or negative minimum counts as 0, which means no minimum.
std::int64_t minimumLength(const Dictionary& policy) {
    auto it = policy.find("minChars");
    if (it == policy.end() || !it->second.integerValue())
        return 0;
    return std::max<std::int64_t>(0, *it->second.integerValue());
}

}  // namespace

UserAccounts::UserAccounts(Commit commit) : commit_(std::move(commit)), log_(kServiceName, "accounts") {
    if (!commit_)
        commit_ = [](UserDatabase::Transaction& transaction, Error* error) { return transaction.commit(error); };
}

// Checks the dictionary and builds a record from it without opening a transaction. The uid is left
// for create() to assign. With passwordRequired false, a dictionary without a password is accepted
// and the verifier stays empty, which adopt() takes as "keep the present password".
std::optional<UserRecord> UserAccounts::recordFor(const ipc::SecretDictionary& info, bool forceAdministrator,
                                                  std::string* why, bool passwordRequired) const {
    bool wrongType = false;
    auto shortName = optionalString(info, "kUserName", wrongType);
    auto fullName = optionalString(info, "kUserFullName", wrongType);
    auto hint = optionalString(info, "kHint", wrongType);
    if (wrongType)
        return fail(why, "a name or hint is not text"), std::nullopt;
    if (!shortName || !UserRecord::isValidShortName(*shortName))
        return fail(why, "the short name is missing or not allowed"), std::nullopt;
    // A missing full name falls back to the short name below, but one that is given and empty is
    // refused.
    if (fullName && (fullName->empty() || !UserRecord::isValidFullName(*fullName)))
        return fail(why, "the full name is not allowed"), std::nullopt;
    if (hint && !isValidHint(*hint))
        return fail(why, "the hint is not allowed"), std::nullopt;

    UserRecord record;
    record.shortName = *shortName;
    record.fullName = fullName.value_or(*shortName);
    // An empty hint is left unset, as is an empty picture below, so adopt() keeps what the account
    // already has.
    if (hint && !hint->empty())
        record.hint = *hint;
    if (const Value* picture = info.value("kUserPictureData")) {
        if (!picture->dataValue() || picture->dataValue()->size() > kMaxPictureBytes)
            return fail(why, "the picture is not data or too large"), std::nullopt;
        if (!picture->dataValue()->empty())
            record.picture = *picture->dataValue();
    }
    const Value* admin = info.value("kAdministrator");
    record.administrator = forceAdministrator || (admin && admin->truthValue());
    if (const Value* demo = info.value("kUserIsDemoUser"))
        record.demoUser = demo->truthValue();
    for (const char* key : kKeptKeys) {
        if (const Value* value = info.value(key))
            record.extra.emplace(key, *value);
    }
    record.home = HomeFolders::systemPathFor(record.shortName);
    record.shell = "/bin/bash";
    record.gid = kUsersGID;
    record.uuid = UUID::random().string();

    const Secret* password = info.secret("kPassword");
    if (!password && !passwordRequired && !info.value("kPassword"))
        return record;
    // A password entry that is present but has no secret text is refused even when the password is
    // optional.
    if (!password)
        return fail(why, info.value("kPassword") ? "the password is not text" : "no password was given"), std::nullopt;
    // An empty password passes here when the minimum is 0; a minimum of 1 already refuses it.
    if (static_cast<std::int64_t>(password->size()) < minimumLength(passwordPolicy()))
        return fail(why, "the password is shorter than the password policy allows"), std::nullopt;
    if (password->empty())
        return record;  // locked: without a verifier no password opens the account
    auto verifier = PasswordVerifier::make(*password);
    if (!verifier)
        return fail(why, "the password cannot be used"), std::nullopt;
    record.passwordVerifier = *verifier;
    return record;
}

// A batch of one. The answer 0 means failure; on success create() returns one record per
// dictionary, so front() exists.
std::uint32_t UserAccounts::createUser(const ipc::SecretDictionary& info, bool forceAdministrator, std::string* why,
                                       bool* homeFolderTaken) {
    auto made = create({&info}, forceAdministrator, why, homeFolderTaken);
    return made ? made->front().uid : 0;
}

// Makes sure that no other user's record claims the new home path and that nothing but an empty
// folder stands there. Content that belongs to no user is moved aside rather than deleted.
bool UserAccounts::clearHomeName(const std::vector<UserRecord>& records, const std::string& shortName,
                                 std::string* why) {
    const std::string home = HomeFolders::systemPathFor(shortName);
    // `records` holds the new user too, with this home.
    auto owner = std::find_if(records.begin(), records.end(), [&](const UserRecord& record) {
        return record.home == home && record.shortName != shortName;
    });
    if (owner != records.end())
        return fail(why, fmt::format("the home folder {} is the user {}'s", home, owner->shortName));
    switch (HomeFolders::entryAt(shortName)) {
        case HomeFolders::Entry::Absent:
            return true;
        // The empty folder is only logged here; it stays where it is and the creation goes on.
        case HomeFolders::Entry::EmptyFolder:
            log_.write(log::Level::Default,
                       fmt::format("Reclaiming the empty home folder {} of no user for the new user {}", home, shortName));
            return true;
        case HomeFolders::Entry::Other:
            break;
    }
    Error error;
    auto aside = HomeFolders::moveAside(shortName, &error);
    if (!aside)
        return fail(why, fmt::format("the home folder {} of no user cannot be moved aside: {}", home,
                                     error.description()));
    log_.write(log::Level::Default, fmt::format("Moved the home folder {} of no user aside to {}", home, *aside));
    return true;
}

// Creates the whole batch or none of it. Until commit_ succeeds, failing means dropping the
// transaction and the temporary homes; after it, the stored records must be taken back as well,
// which is the work of rollBack().
std::optional<std::vector<UserRecord>> UserAccounts::create(const std::vector<const ipc::SecretDictionary*>& infos,
                                                            bool forceAdministrator, std::string* why,
                                                            bool* homeFolderTaken) {
    std::vector<UserRecord> made;
    for (const ipc::SecretDictionary* info : infos) {
        // All records are built before the transaction opens, so a bad entry anywhere in the batch
        // ends the call before the database or a folder is touched.
        auto record = recordFor(*info, forceAdministrator, why);
        if (!record)
            return std::nullopt;
        made.push_back(std::move(*record));
    }
    Error error;
    auto transaction = UserDatabase::begin(&error);
    if (!transaction)
        return fail(why, "the user database cannot be opened: " + error.description()), std::nullopt;
    auto& records = transaction->records();
    for (UserRecord& record : made) {
        // The batch's earlier users are in `records` already: a name twice in one batch is taken too.
        bool taken = std::any_of(records.begin(), records.end(), [&](const UserRecord& existing) {
            return existing.shortName == record.shortName || existing.fullName == record.fullName;
        });
        // The name root is refused by itself, whether or not the database lists such a user.
        if (taken || record.shortName == "root")
            return fail(why, "a user with this name exists"), std::nullopt;
        // The loop variable is a reference, so the uid also lands in `made`, where the journal,
        // the homes and the caller read it.
        record.uid = transaction->nextFreeUID(kFirstUserUID);
        records.push_back(record);
    }
    for (const UserRecord& record : made) {
        if (!clearHomeName(records, record.shortName, why)) {
            // Set for this kind of failure alone, so a caller can tell a blocked home path from a
            // bad name or password.
            if (homeFolderTaken)
                *homeFolderTaken = true;
            return std::nullopt;
        }
    }

    std::vector<CreationJournal::User> noted;
    for (const UserRecord& record : made)
        noted.push_back({record.shortName, record.uid});
    // The note must be on disk before the first home is made; otherwise an interruption would
    // leave no list of the users to take back.
    if (!CreationJournal::write(noted, &error))
        return fail(why, "the creation cannot be noted: " + error.description()), std::nullopt;
    // The homes go before the note, so an interruption between the two still leaves the note for
    // the next undo. It loops over the whole batch, including users whose home was not reached
    // yet.
    auto dropTemporaryHomes = [&made] {
        for (const UserRecord& record : made)
            HomeFolders::removeTemporary(record.shortName);
        CreationJournal::clear();
    };
    for (const UserRecord& record : made) {
        if (!HomeFolders::createTemporary(record.shortName, record.uid, record.gid, &error)) {
            dropTemporaryHomes();
            return fail(why, "the home folder cannot be made: " + error.description()), std::nullopt;
        }
        CreationFailurePoint::reached(CreationFailurePoint::Step::AfterHome);
    }
    // Homes are still temporary at this point, so a failed commit leaves no record and no folder
    // at a final path to undo.
    if (!commit_(*transaction, &error)) {
        dropTemporaryHomes();
        return fail(why, "the user record cannot be stored: " + error.description()), std::nullopt;
    }
    CreationFailurePoint::reached(CreationFailurePoint::Step::AfterRecord);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (i > 0)
            CreationFailurePoint::reached(CreationFailurePoint::Step::BetweenUsers);
        // If the second of two users fails here, the first already has its final home; rollBack()
        // then removes both records and both homes.
        if (!HomeFolders::moveIntoPlace(made[i].shortName, &error)) {
            rollBack(*transaction, made);
            return fail(why, "the home folder cannot be put in place: " + error.description()), std::nullopt;
        }
    }
    // Cleared once every home is in place. A note left behind would make
    // undoInterruptedCreations() delete these finished users.
    CreationJournal::clear();
    return made;
}

// Takes back a batch whose records are already stored. The records go first and the homes after,
// so a failed commit does not leave users without their folders.
void UserAccounts::rollBack(UserDatabase::Transaction& transaction, const std::vector<UserRecord>& made) {
    auto& records = transaction.records();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const UserRecord& record) {
                                     // Both name and uid must match, so a record with the same
                                     // name but another uid is kept.
                                     return std::any_of(made.begin(), made.end(), [&](const UserRecord& ours) {
                                         return ours.shortName == record.shortName && ours.uid == record.uid;
                                     });
                                 }),
                  records.end());
    Error error;
    if (!commit_(transaction, &error)) {
        // The note stays: the next start takes the creation back.
        log_.write(log::Level::Error, "A failed creation cannot be taken back now: " + error.description());
        return;
    }
    for (const UserRecord& record : made) {
        // The homes put in place are the new, empty ones.
        HomeFolders::removeIfEmpty(record.shortName);
        // Covers users whose home had not been moved yet, while the call above covers those
        // already in place.
        HomeFolders::removeTemporary(record.shortName);
    }
    CreationJournal::clear();
}

// Takes back what a creation left when the process ended before it finished. Either a journal or a
// leftover temporary home is enough to start the work. The check uses symlink_status(), which does
// not follow links, so even a dangling link at the journal's path counts as a note.
void UserAccounts::undoInterruptedCreations() {
    // Nothing to undo after a creation that finished (or none): the database is left untouched.
    if (!std::filesystem::exists(std::filesystem::symlink_status(CreationJournal::path())) &&
        HomeFolders::temporaryHomes().empty())
        return;
    Error error;
    auto transaction = UserDatabase::begin(&error);
    // Returning here leaves the journal and the temporary homes untouched, so a later call can try
    // again.
    if (!transaction) {
        log_.write(log::Level::Error, "Interrupted user creations cannot be undone: " + error.description());
        return;
    }
    auto pending = CreationJournal::read();
    if (!pending) {
        log_.write(log::Level::Error,
                   fmt::format("The note of an interrupted user creation ({}) cannot be read", CreationJournal::path().string()));
        // An unreadable note is treated as an empty list: no record is removed, but the temporary
        // homes below are still cleaned up.
        pending.emplace();
    } else if (!pending->empty()) {
        auto& records = transaction->records();
        const auto before = records.size();
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&](const UserRecord& record) {
                                         return std::any_of(pending->begin(), pending->end(), [&](const auto& user) {
                                             return user.shortName == record.shortName && user.uid == record.uid;
                                         });
                                     }),
                      records.end());
        // When the creation stopped before its commit, no record matches, the size is unchanged
        // and the database is not written. A failed commit returns before any home is touched and
        // keeps the note.
        if (records.size() != before && !commit_(*transaction, &error)) {
            log_.write(log::Level::Error, "An interrupted user creation cannot be undone: " + error.description());
            return;
        }
        for (const auto& user : *pending) {
            log_.write(log::Level::Default,
                       fmt::format("Undoing the interrupted creation of the user {} (uid {})", user.shortName, user.uid));
            const std::string home = HomeFolders::systemPathFor(user.shortName);
            // Decides by what is at the final path now. A folder that has gained content since is
            // moved aside, so its files are kept.
            switch (HomeFolders::entryAt(user.shortName)) {
                case HomeFolders::Entry::Absent:
                    break;
                case HomeFolders::Entry::EmptyFolder:
                    HomeFolders::removeIfEmpty(user.shortName);
                    break;
                case HomeFolders::Entry::Other:
                    if (auto aside = HomeFolders::moveAside(user.shortName, &error))
                        log_.write(log::Level::Default,
                                   fmt::format("Moved the home folder {} of no user aside to {}", home, *aside));
                    else
                        log_.write(log::Level::Error, fmt::format("The home folder {} of no user cannot be moved aside: {}",
                                                                  home, error.description()));
                    break;
            }
        }
    }
    // This list comes from the folders found, not from the journal, so it also works when the note
    // could not be read.
    for (const std::string& shortName : HomeFolders::temporaryHomes()) {
        const bool removed = HomeFolders::removeTemporary(shortName);
        log_.write(removed ? log::Level::Default : log::Level::Error,
                   fmt::format("{} the temporary home folder {} of an interrupted creation",
                               removed ? "Removed" : "Could not remove", HomeFolders::temporarySystemPathFor(shortName)));
    }
    // The note is cleared after the records and homes are dealt with. With an empty list,
    // including the one put in for an unreadable note, the file is left alone.
    if (!pending->empty())
        CreationJournal::clear();
}

// Finds the account to take over: kClonedUserPassword must be present and not empty, the name must
// be the setup administrator's, and a record with that name must exist with a uid of at least
// kFirstUserUID. Anything else gives nothing.
std::optional<UserRecord> UserAccounts::installerToAdopt(const ipc::SecretDictionary& info) const {
    const Secret* cloned = info.secret("kClonedUserPassword");
    const Value* name = info.value("kUserName");
    if (!cloned || cloned->empty() || !name || !name->stringValue()) return std::nullopt;
    // An absent administrator name compares unequal to any string, so that case ends here too.
    if (MarkerFiles::setupAdminShortName() != *name->stringValue()) return std::nullopt;
    auto user = UserDatabase::userWithShortName(*name->stringValue());
    if (!user || user->uid < kFirstUserUID) return std::nullopt;
    return user;
}

// Turns the installer's account into the new user's. The changes are made on a copy of the stored
// record, so its uid, gid, home, shell and uuid stay as they were. The answer 0 means failure.
std::uint32_t UserAccounts::adopt(const ipc::SecretDictionary& info, bool forceAdministrator, std::string* why) {
    auto wanted = recordFor(info, forceAdministrator, why, false);
    if (!wanted) return 0;
    Error error;
    auto transaction = UserDatabase::begin(&error);
    if (!transaction) return fail(why, "the user database cannot be opened: " + error.description()), 0;
    auto& records = transaction->records();
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const UserRecord& record) { return record.shortName == wanted->shortName; });
    // Looked up again inside the transaction, because the record may have changed since
    // installerToAdopt() read it.
    if (it == records.end() || it->uid < kFirstUserUID) return fail(why, "the installer's account is gone"), 0;
    // The account may keep its own full name; the clash is with a different user who has it.
    bool otherHasFullName = std::any_of(records.begin(), records.end(), [&](const UserRecord& record) {
        return record.shortName != wanted->shortName && record.fullName == wanted->fullName;
    });
    if (otherHasFullName) return fail(why, "a user with this name exists"), 0;
    UserRecord adopted = *it;
    adopted.fullName = wanted->fullName;
    // Overwritten even when the dictionary says nothing about it: without kAdministrator, and
    // unless forced, the adopted account is no longer an administrator.
    adopted.administrator = wanted->administrator;
    if (wanted->hint) adopted.hint = wanted->hint;
    if (wanted->picture) adopted.picture = wanted->picture;
    adopted.demoUser = wanted->demoUser;
    for (const auto& [key, value] : wanted->extra) adopted.extra[key] = value;
    // removeInstallUser() looks for this mark and then leaves the account in place.
    adopted.extra[kAdoptedKey] = true;
    // An empty password leaves the installer's own; another one replaces it.
    if (!wanted->passwordVerifier.empty()) adopted.passwordVerifier = wanted->passwordVerifier;
    // The account may already have a home, so EEXIST is not a failure. The folder is made
    // directly, without the journal or a temporary home.
    if (!HomeFolders::create(adopted.shortName, adopted.uid, adopted.gid, &error) && error.code != EEXIST)
        return fail(why, "the home folder cannot be made: " + error.description()), 0;
    const UserRecord before = *it;
    *it = adopted;
    if (!commit_(*transaction, &error)) {
        *it = before;
        return fail(why, "the user record cannot be stored: " + error.description()), 0;
    }
    return adopted.uid;
}

// The first value tells whether the whole batch was created, the second whether it contains an
// administrator. One bad entry among three means none is created, and an empty list succeeds
// without opening the database.
std::pair<bool, bool> UserAccounts::createUsers(const std::vector<ipc::SecretDictionary>& users) {
    if (users.size() > kMaxUsersPerCall)
        return {false, false};
    if (users.empty())
        return {true, false};
    std::vector<const ipc::SecretDictionary*> infos;
    for (const auto& info : users)
        infos.push_back(&info);
    std::string why;
    auto made = create(infos, false, &why, nullptr);
    if (!made) {
        log_.write(log::Level::Error, "Users creation failed: " + why);
        return {false, false};
    }
    const bool administratorCreated =
        std::any_of(made->begin(), made->end(), [](const UserRecord& record) { return record.administrator; });
    return {true, administratorCreated};
}

// Runs one edit in a transaction. A missing user or a change that answers false stops the chain
// before the commit, so nothing is stored.
bool UserAccounts::changeRecord(const std::string& shortName, const RecordChange& change) {
    if (!UserRecord::isValidShortName(shortName))
        return false;
    auto transaction = UserDatabase::begin();
    if (!transaction)
        return false;
    auto& records = transaction->records();
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const UserRecord& record) { return record.shortName == shortName; });
    return it != records.end() && change(records, it) && commit_(*transaction, nullptr);
}

// The record goes first, and the home is removed only once that is stored. The result is false if
// either part fails, so false can also mean that the record is gone but its folder is not.
bool UserAccounts::removeUser(const std::string& shortName) {
    bool removed = changeRecord(shortName, [](std::vector<UserRecord>& records, std::vector<UserRecord>::iterator it) {
        // Accounts below the first user uid are refused, which leaves both their record and their
        // home alone.
        if (it->uid < kFirstUserUID)
            return false;
        records.erase(it);
        return true;
    });
    return removed && HomeFolders::remove(shortName);
}

// An unknown uid, or one below kFirstUserUID, answers false just like a wrong password.
bool UserAccounts::verifyPassword(std::uint32_t uid, const Secret& password) {
    auto record = UserDatabase::userWithUID(uid);
    if (!record || record->uid < kFirstUserUID)
        return false;
    return PasswordVerifier::verify(password, record->passwordVerifier);
}

std::filesystem::path UserAccounts::passwordPolicyPath() { return directory::PasswordPolicy::path(); }

// A policy file that is missing or cannot be read gives an empty dictionary, and so a minimum
// length of 0.
Dictionary UserAccounts::passwordPolicy() const {
    auto policy = fs::readPropertyListFile(passwordPolicyPath(), {true, Value::Type::Dictionary});
    return policy ? *policy->dictionaryValue() : Dictionary{};
}

// Kind 0 removes the policy, and a file that is already gone counts as success. Kind 1 requires at
// least one character and keeps the other entries: a minimum of 0 becomes 1, while 8 stays 8.
// Other kinds are refused.
bool UserAccounts::setPasswordPolicyKind(std::int64_t kind) {
    if (kind == 0) {
        Error error;
        return fs::removeFile(passwordPolicyPath(), &error) || error.code == ENOENT;
    }
    if (kind != 1)
        return false;
    Dictionary policy = passwordPolicy();
    policy["minChars"] = std::max<std::int64_t>(1, minimumLength(policy));
    return setPasswordPolicy(Value(std::move(policy)));
}

// Replaces the whole policy with the given one, of at most 64 entries. A minChars entry must be an
// integer; a negative one is stored as given and read back as 0 by minimumLength().
bool UserAccounts::setPasswordPolicy(const Value& policy) {
    const Dictionary* entries = policy.dictionaryValue();
    if (!entries || entries->size() > 64)
        return false;
    if (auto it = entries->find("minChars"); it != entries->end() && !it->second.integerValue())
        return false;
    return fs::createDirectories(passwordPolicyPath().parent_path(), 0755) &&
           fs::writePropertyListFile(passwordPolicyPath(), policy);
}

// Removes the installer's account unless it was adopted, then the file that names it. Having no
// such account, or no such file, counts as success.
bool UserAccounts::removeInstallUser() {
    bool removed = true;
    if (auto shortName = MarkerFiles::setupAdminShortName()) {
        auto user = UserDatabase::userWithShortName(*shortName);
        auto mark = user ? user->extra.find(kAdoptedKey) : Dictionary::const_iterator{};
        // The test of `user` comes first because without a user `mark` is a default iterator that
        // must not be compared or read.
        const bool adopted = user && mark != user->extra.end() && mark->second.truthValue();
        if (user && !adopted)
            removed = removeUser(user->shortName);
    }
    Error error;
    // Runs even when removing the user failed; the result is then still false.
    bool plistGone = fs::removeFile(fs::underRoot(MarkerFiles::kSetupAdmin), &error) || error.code == ENOENT;
    return removed && plistGone;
}

bool UserAccounts::setCirrantCreatedVersion(const std::string& shortName) {
    return changeRecord(shortName, [](std::vector<UserRecord>&, std::vector<UserRecord>::iterator it) {
        auto version = BuildInfo::systemVersion();
        // With no system version available an empty string is stored, and the change still counts
        // as made.
        it->extra["CirrantCreatedOSVersion"] = version ? version->productVersion : std::string();
        return true;
    });
}

}  // namespace platform::services::sysadmin
