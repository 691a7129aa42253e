/*
 * Keeps the names and uids of the users being created in one property list and reads them back
 * strictly. A missing note means that no creation is under way, while a note with one bad entry is
 * rejected as a whole, so a reader gets the full batch or nothing.
 */
#include "platform/services/sysadmin/CreationJournal.h"

#include "platform/directory/UserDatabase.h"
#include "platform/directory/UserRecord.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"

#include <cerrno>

namespace platform::services::sysadmin {

std::filesystem::path CreationJournal::path() { return directory::UserDatabase::folder() / "creating.plist"; }

bool CreationJournal::write(const std::vector<User>& users, Error* error) {
    Array entries;
    for (const User& user : users)
        entries.push_back(Value::dictionary(
            {{"ShortName", Value(user.shortName)}, {"UID", Value(static_cast<std::int64_t>(user.uid))}}));
    fs::WriteOptions options;
    options.mode = 0600;
    return fs::createDirectories(path().parent_path(), 0755, {}, error) &&
           fs::writePropertyListFile(path(), Value::dictionary({{"Users", Value(std::move(entries))}}), options,
                                     error);
}

std::optional<std::vector<CreationJournal::User>> CreationJournal::read() {
    fs::PropertyListReadStatus status;
    auto document = fs::readPropertyListFile(path(), {true, Value::Type::Dictionary}, &status);
    std::vector<User> users;
    // A missing note gives an empty list and every other read failure gives nothing, so a damaged
    // note is not mistaken for a finished creation.
    if (!document)
        return status == fs::PropertyListReadStatus::Missing ? std::optional(users) : std::nullopt;
    const Value* entries = document->find("Users");
    if (!entries || !entries->arrayValue())
        return std::nullopt;
    for (const Value& entry : *entries->arrayValue()) {
        const Value* name = entry.find("ShortName");
        const Value* uid = entry.find("UID");
        // A name that is not a valid short name is never used as a path.
        if (!name || !name->stringValue() || !directory::UserRecord::isValidShortName(*name->stringValue()) || !uid ||
            !uid->integerValue() || *uid->integerValue() < 0 || *uid->integerValue() > 0xFFFFFFFELL)
            return std::nullopt;
        // The cast cannot truncate, because the check above admits only 0 to 4294967294
        // (0xFFFFFFFE). The next value, 0xFFFFFFFF, is (uid_t)-1, which chown takes as "leave the
        // owner alone".
        users.push_back({*name->stringValue(), static_cast<std::uint32_t>(*uid->integerValue())});
    }
    return users;
}

bool CreationJournal::clear() {
    Error error;
    // ENOENT counts as success, so clearing when no note exists returns true.
    return fs::removeFile(path(), &error) || error.code == ENOENT;
}

}  // namespace platform::services::sysadmin
