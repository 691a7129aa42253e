/*
 * Finds the directory record of one uid and checks passwords against it. load() builds the object
 * and settles whether the verifier it read can be relied on; verifyPassword() then goes through
 * currentVerifier(), which refreshes the cached verifier while the shadow file is readable and
 * otherwise falls back on the last one. The mutex guards that cached pair, which const calls
 * change.
 */
#include "platform/services/useragent/TargetUser.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/fs/Root.h"
#include "platform/services/directory/ShadowFile.h"

namespace platform::services::useragent {

std::optional<TargetUser> TargetUser::load(std::uint32_t uid, Error* error) {
    bool verifierKnown = ShadowFile::isReadable();
    auto users = directory::UserDatabase::users(error);
    if (!users)
        return std::nullopt;
    for (directory::UserRecord& record : *users) {
        // An unreadable shadow file leaves the verifier unknown, but one that does not exist
        // withholds nothing, so the record then counts as complete.
        if (record.uid == uid)
            return TargetUser(std::move(record), verifierKnown || !std::filesystem::exists(
                                                                      ShadowFile::path()));
    }
    if (error)
        *error = Error(directory::UserDatabase::kErrorDomain, directory::UserDatabase::Unreadable,
                       Value::dictionary({{kErrorLocalizedDescriptionKey, "The directory has no user " +
                                                                              std::to_string(uid)}}));
    return std::nullopt;
}

std::filesystem::path TargetUser::homeUnderRoot() const { return fs::underRoot(record_.home); }

std::optional<std::string> TargetUser::currentVerifier() const {
    std::lock_guard lock(mutex_);
    if (ShadowFile::isReadable()) {
        if (auto users = directory::UserDatabase::users()) {
            for (const directory::UserRecord& record : *users) {
                if (record.uid == record_.uid) {
                    record_.passwordVerifier = record.passwordVerifier;
                    verifierKnown_ = true;
                    break;
                }
            }
        }
    }
    // Unknown is kept apart from an empty verifier, which is returned as it stands.
    if (!verifierKnown_)
        return std::nullopt;
    return record_.passwordVerifier;
}

bool TargetUser::verifyPassword(const Secret& password) const {
    auto verifier = currentVerifier();
    if (!verifier)
        return false;
    return directory::PasswordVerifier::verify(password, *verifier);
}

}  // namespace platform::services::useragent
