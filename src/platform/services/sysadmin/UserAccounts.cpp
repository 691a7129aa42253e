#include "platform/services/sysadmin/UserAccounts.h"

#include "platform/directory/PasswordPolicy.h"

#include "platform/build/BuildInfo.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/UUID.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/HomeFolders.h"
#include "platform/services/sysadmin/MarkerFiles.h"

#include <algorithm>
#include <cerrno>

namespace platform::services::sysadmin {

using directory::PasswordVerifier;
using directory::UserDatabase;
using directory::UserRecord;

namespace {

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

bool fail(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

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

bool isValidHint(const std::string& hint) {
    return hint.size() <= kMaxHintBytes && std::none_of(hint.begin(), hint.end(), [](char c) {
               unsigned char u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f;
           });
}

std::int64_t minimumLength(const Dictionary& policy) {
    auto it = policy.find("minChars");
    if (it == policy.end() || !it->second.integerValue())
        return 0;
    return std::max<std::int64_t>(0, *it->second.integerValue());
}

}  // namespace

UserAccounts::UserAccounts(Commit commit) : commit_(std::move(commit)) {
    if (!commit_)
        commit_ = [](UserDatabase::Transaction& transaction, Error* error) { return transaction.commit(error); };
}

std::optional<UserRecord> UserAccounts::recordFor(const ipc::SecretDictionary& info, bool forceAdministrator,
                                                  std::string* why) const {
    bool wrongType = false;
    auto shortName = optionalString(info, "kUserName", wrongType);
    auto fullName = optionalString(info, "kUserFullName", wrongType);
    auto hint = optionalString(info, "kHint", wrongType);
    if (wrongType)
        return fail(why, "a name or hint is not text"), std::nullopt;
    if (!shortName || !UserRecord::isValidShortName(*shortName))
        return fail(why, "the short name is missing or not allowed"), std::nullopt;
    if (fullName && (fullName->empty() || !UserRecord::isValidFullName(*fullName)))
        return fail(why, "the full name is not allowed"), std::nullopt;
    if (hint && !isValidHint(*hint))
        return fail(why, "the hint is not allowed"), std::nullopt;

    UserRecord record;
    record.shortName = *shortName;
    record.fullName = fullName.value_or(*shortName);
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
    if (!password)
        return fail(why, info.value("kPassword") ? "the password is not text" : "no password was given"), std::nullopt;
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

std::uint32_t UserAccounts::createUser(const ipc::SecretDictionary& info, bool forceAdministrator, std::string* why) {
    auto record = create(info, forceAdministrator, why);
    return record ? record->uid : 0;
}

std::optional<UserRecord> UserAccounts::create(const ipc::SecretDictionary& info, bool forceAdministrator,
                                               std::string* why) {
    auto record = recordFor(info, forceAdministrator, why);
    if (!record)
        return std::nullopt;
    Error error;
    auto transaction = UserDatabase::begin(&error);
    if (!transaction)
        return fail(why, "the user database cannot be opened: " + error.description()), std::nullopt;
    auto& records = transaction->records();
    bool taken = std::any_of(records.begin(), records.end(), [&](const UserRecord& existing) {
        return existing.shortName == record->shortName || existing.fullName == record->fullName;
    });
    if (taken || record->shortName == "root")
        return fail(why, "a user with this name exists"), std::nullopt;
    record->uid = transaction->nextFreeUID(kFirstUserUID);

    if (!HomeFolders::create(record->shortName, record->uid, record->gid, &error))
        return fail(why, "the home folder cannot be made: " + error.description()), std::nullopt;
    records.push_back(*record);
    if (!commit_(*transaction, &error)) {
        records.pop_back();
        HomeFolders::remove(record->shortName);
        return fail(why, "the user record cannot be stored: " + error.description()), std::nullopt;
    }
    return record;
}

std::optional<UserRecord> UserAccounts::installerToAdopt(const ipc::SecretDictionary& info) const {
    const Secret* cloned = info.secret("kClonedUserPassword");
    const Value* name = info.value("kUserName");
    if (!cloned || cloned->empty() || !name || !name->stringValue()) return std::nullopt;
    auto setupRecord = fs::readPropertyListFile(fs::underRoot(MarkerFiles::kSetupAdmin), {true, Value::Type::Dictionary});
    const Value* installer = setupRecord ? setupRecord->find("ShortName") : nullptr;
    if (!installer || !installer->stringValue() || *installer->stringValue() != *name->stringValue())
        return std::nullopt;
    auto user = UserDatabase::userWithShortName(*name->stringValue());
    if (!user || user->uid < kFirstUserUID) return std::nullopt;
    return user;
}

std::uint32_t UserAccounts::adopt(const ipc::SecretDictionary& info, bool forceAdministrator, std::string* why) {
    auto wanted = recordFor(info, forceAdministrator, why);
    if (!wanted) return 0;
    Error error;
    auto transaction = UserDatabase::begin(&error);
    if (!transaction) return fail(why, "the user database cannot be opened: " + error.description()), 0;
    auto& records = transaction->records();
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const UserRecord& record) { return record.shortName == wanted->shortName; });
    if (it == records.end() || it->uid < kFirstUserUID) return fail(why, "the installer's account is gone"), 0;
    bool otherHasFullName = std::any_of(records.begin(), records.end(), [&](const UserRecord& record) {
        return record.shortName != wanted->shortName && record.fullName == wanted->fullName;
    });
    if (otherHasFullName) return fail(why, "a user with this name exists"), 0;
    UserRecord adopted = *it;
    adopted.fullName = wanted->fullName;
    adopted.administrator = wanted->administrator;
    if (wanted->hint) adopted.hint = wanted->hint;
    if (wanted->picture) adopted.picture = wanted->picture;
    adopted.demoUser = wanted->demoUser;
    for (const auto& [key, value] : wanted->extra) adopted.extra[key] = value;
    adopted.extra[kAdoptedKey] = true;
    // An empty password leaves the installer's own; another one replaces it.
    if (!wanted->passwordVerifier.empty()) adopted.passwordVerifier = wanted->passwordVerifier;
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

std::pair<bool, bool> UserAccounts::createUsers(const std::vector<ipc::SecretDictionary>& users) {
    if (users.size() > kMaxUsersPerCall)
        return {false, false};
    std::vector<std::string> created;
    bool administratorCreated = false;
    for (const auto& info : users) {
        auto record = create(info, false, nullptr);
        if (!record) {
            for (const std::string& shortName : created)
                removeUser(shortName);
            return {false, false};
        }
        created.push_back(record->shortName);
        administratorCreated = administratorCreated || record->administrator;
    }
    return {true, administratorCreated};
}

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

bool UserAccounts::removeUser(const std::string& shortName) {
    bool removed = changeRecord(shortName, [](std::vector<UserRecord>& records, std::vector<UserRecord>::iterator it) {
        if (it->uid < kFirstUserUID)
            return false;
        records.erase(it);
        return true;
    });
    return removed && HomeFolders::remove(shortName);
}

bool UserAccounts::verifyPassword(std::uint32_t uid, const Secret& password) {
    auto record = UserDatabase::userWithUID(uid);
    if (!record || record->uid < kFirstUserUID)
        return false;
    return PasswordVerifier::verify(password, record->passwordVerifier);
}

std::filesystem::path UserAccounts::passwordPolicyPath() { return directory::PasswordPolicy::path(); }

Dictionary UserAccounts::passwordPolicy() const {
    auto policy = fs::readPropertyListFile(passwordPolicyPath(), {true, Value::Type::Dictionary});
    return policy ? *policy->dictionaryValue() : Dictionary{};
}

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

bool UserAccounts::setPasswordPolicy(const Value& policy) {
    const Dictionary* entries = policy.dictionaryValue();
    if (!entries || entries->size() > 64)
        return false;
    if (auto it = entries->find("minChars"); it != entries->end() && !it->second.integerValue())
        return false;
    return fs::createDirectories(passwordPolicyPath().parent_path(), 0755) &&
           fs::writePropertyListFile(passwordPolicyPath(), policy);
}

bool UserAccounts::removeInstallUser() {
    auto adminRecord = fs::readPropertyListFile(fs::underRoot(MarkerFiles::kSetupAdmin), {true, Value::Type::Dictionary});
    bool removed = true;
    if (adminRecord) {
        const Value* shortName = adminRecord->find("ShortName");
        auto user = shortName && shortName->stringValue() ? UserDatabase::userWithShortName(*shortName->stringValue())
                                                          : std::nullopt;
        auto mark = user ? user->extra.find(kAdoptedKey) : Dictionary::const_iterator{};
        const bool adopted = user && mark != user->extra.end() && mark->second.truthValue();
        if (user && !adopted)
            removed = removeUser(user->shortName);
    }
    Error error;
    bool plistGone = fs::removeFile(fs::underRoot(MarkerFiles::kSetupAdmin), &error) || error.code == ENOENT;
    return removed && plistGone;
}

bool UserAccounts::setCirrantCreatedVersion(const std::string& shortName) {
    return changeRecord(shortName, [](std::vector<UserRecord>&, std::vector<UserRecord>::iterator it) {
        auto version = BuildInfo::systemVersion();
        it->extra["CirrantCreatedOSVersion"] = version ? version->productVersion : std::string();
        return true;
    });
}

}  // namespace platform::services::sysadmin
