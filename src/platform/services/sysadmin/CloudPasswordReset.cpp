/*
 * Records which cloud account may be used to reset a user's local password. setUp checks the uid,
 * has signedInAccountID read the identifier from that user's account store, and saves both in the
 * daemon's state.
 */
#include "platform/services/sysadmin/CloudPasswordReset.h"

#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/SetupSession.h"

namespace platform::services::sysadmin {

std::optional<std::string> CloudPasswordReset::signedInAccountID(std::uint32_t uid) {
    auto user = directory::UserDatabase::userWithUID(uid);
    // The home is appended to the root as text, so it must be absolute.
    if (!user || user->home.empty() || user->home.front() != '/') return std::nullopt;
    // Read only: a damaged store is not copied aside into the user's home.
    auto bytes = fs::readFile(fs::underRoot(user->home + "/.config/arvenel/accounts.plist"), true);
    auto store = bytes ? plist::parse(*bytes) : std::nullopt;
    const Value* accounts = store ? store->find("Accounts") : nullptr;
    // The emptiness test has to precede front(), which is undefined on an empty array.
    if (!accounts || !accounts->arrayValue() || accounts->arrayValue()->empty()) return std::nullopt;
    const Value* identifier = accounts->arrayValue()->front().find("AccountID");
    if (!identifier || !identifier->stringValue() || identifier->stringValue()->empty()) return std::nullopt;
    return *identifier->stringValue();
}

bool CloudPasswordReset::setUp(std::uint32_t targetUID) {
    // Root and the no-user marker are refused before any lookup.
    if (targetUID == 0 || targetUID == SetupSession::kNoUID) return false;
    auto account = signedInAccountID(targetUID);
    if (!account) return false;
    // Widened to 64 bits so that uids above 2147483647 stay positive.
    return state_.set(kStateKey, Value::dictionary({{"UID", Value(static_cast<std::int64_t>(targetUID))},
                                                    {"AccountID", Value(*account)}}));
}

}  // namespace platform::services::sysadmin
