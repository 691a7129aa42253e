#pragma once
// Accounts: creating users from the user-creation dictionary, the fast user
// switch, the password policy, and removing the installer's account.
//
// The user-creation dictionary (string keys; the passwords are secrets):
//   "kUserName"       short name (required; UserRecord::isValidShortName)
//   "kUserFullName"   full name (default: the short name)
//   "kHint"           password hint        "kUserPictureData"  picture (data)
//   "kPassword"       password (secret text; required). An empty password,
//                     where the policy allows one, makes a locked account:
//                     no password, the empty one included, ever opens it
//   "kAdministrator"  boolean              "kUserIsDemoUser"   boolean
//   "kDW", "kDWUsername", "kCirrantUsername", "kCorvaneIDResetsPassword",
//   "kCirrantParentallyControlled", "kCirrantFamily", "kSkipUserLogin"
//                     kept in the record as they are
//   "kClonedUserPassword"  the installer's password: with the installer's
//                     name (the setup-administrator record's "ShortName") it
//                     takes that account over (installerToAdopt, adopt)
//                     instead of making a second user of that name
//   "kDiskPassword", "kDiskUserUUID"  the disk password and the placeholder
//                     unlock user: the daemon adds the new user as an
//                     unlock user with them
//   "kCirrantPassword" not kept: the stand-in has no cloud account service
//                     Secrets are never kept; they are wiped.
//
// Creating users (one, or a batch that is made all or none) is one step under
// the user database's lock: validate, check the password policy, allocate
// uids (501 and up), clear each new user's home name (an empty folder of no
// user is reclaimed, anything else is moved aside and logged, see
// HomeFolders), note the creation (CreationJournal), make the homes under
// temporary names, store the records with a yescrypt verifier of each
// password, rename the homes into place, and drop the note. When a step fails
// the earlier ones are undone; when the daemon dies half-way, its next start
// undoes them (undoInterruptedCreations): no record without its home and no
// home without its record stay behind.
//
// The password policy ("var/lib/arvenel/directory/password-policy.plist", a
// dictionary; "minChars" is the minimum password length) is what creation
// checks passwords against. Policy 1 asks for at least one character; policy
// 0 is the machine's default (no file).

#include "platform/directory/UserDatabase.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::sysadmin {

class UserAccounts {
public:
    // The last step of a creation: storing the records. Tests replace it to
    // make a creation fail half-way.
    using Commit = std::function<bool(directory::UserDatabase::Transaction&, Error*)>;

    explicit UserAccounts(Commit commit = nullptr);

    // The new user's uid, or 0 when nothing was created (`why` says why;
    // `homeFolderTaken` whether it was because something is at the name's
    // home that could be neither reclaimed nor moved aside, or that another
    // user's record names, which another name avoids).
    std::uint32_t createUser(const ipc::SecretDictionary& info, bool forceAdministrator = false,
                             std::string* why = nullptr, bool* homeFolderTaken = nullptr);
    // All of them or none: (success, whether an administrator was created).
    std::pair<bool, bool> createUsers(const std::vector<ipc::SecretDictionary>& users);
    // The installer's account that `info` takes over: its name is the one
    // the setup-administrator record names, that user exists, and an
    // installer's password ("kClonedUserPassword") is given. The caller
    // checks that password before adopt().
    std::optional<directory::UserRecord> installerToAdopt(const ipc::SecretDictionary& info) const;
    // Takes the installer's account over as the new user: it becomes what
    // `info` asks (administrator, hint, picture, the kept entries, the
    // password when one is given; without "kPassword" or with an empty one
    // it keeps its own) and keeps its uid, UUID and home. The
    // setup-administrator record stays; removeInstallUser() then leaves the
    // account. Its uid, or 0 (`why` says why).
    std::uint32_t adopt(const ipc::SecretDictionary& info, bool forceAdministrator, std::string* why = nullptr);

    // Undoes what a creation the daemon did not finish left (its records, its
    // homes, the temporary homes), logging each step. Run at the daemon's
    // start, before it serves.
    void undoInterruptedCreations();

    // Removes a user's record and home; false when there is no such user.
    bool removeUser(const std::string& shortName);

    // Whether `password` opens the account of `uid` (a user of 501 and up);
    // the empty password never does.
    bool verifyPassword(std::uint32_t uid, const Secret& password);

    static std::filesystem::path passwordPolicyPath();
    Dictionary passwordPolicy() const;
    bool setPasswordPolicyKind(std::int64_t kind);
    bool setPasswordPolicy(const Value& policy);

    // Removes the installer's administrator named in the setup-administrator
    // record (unless a new user took it over), and the record.
    bool removeInstallUser();

    // Records in a user's record the system version its cloud account was created in.
    bool setCirrantCreatedVersion(const std::string& shortName);

    static constexpr std::uint32_t kFirstUserUID = 501;
    static constexpr std::uint32_t kUsersGID = 100;

private:
    // Without `passwordRequired`, a dictionary without "kPassword" gives a
    // record without a verifier (a takeover that keeps the account's own).
    std::optional<directory::UserRecord> recordFor(const ipc::SecretDictionary& info, bool forceAdministrator,
                                                   std::string* why, bool passwordRequired = true) const;
    // The records as created (uids set), all or none, without reading the
    // database again.
    std::optional<std::vector<directory::UserRecord>> create(const std::vector<const ipc::SecretDictionary*>& infos,
                                                             bool forceAdministrator, std::string* why,
                                                             bool* homeFolderTaken);
    // Makes the home name of a new user free, or an empty folder the new
    // home replaces; false when it cannot (nothing is deleted).
    bool clearHomeName(const std::vector<directory::UserRecord>& records, const std::string& shortName,
                       std::string* why);
    // Takes back a creation whose records were stored: the records, and the
    // homes (temporary or in place) it made.
    void rollBack(directory::UserDatabase::Transaction& transaction,
                  const std::vector<directory::UserRecord>& made);
    // Changes the record of the user `shortName` under the database's lock,
    // then writes the database: false when the name is not valid, the
    // database cannot be locked, there is no such user, `change` declines, or
    // the write fails.
    using RecordChange =
        std::function<bool(std::vector<directory::UserRecord>& records, std::vector<directory::UserRecord>::iterator)>;
    bool changeRecord(const std::string& shortName, const RecordChange& change);

    Commit commit_;
    log::Logger log_;
};

}  // namespace platform::services::sysadmin
