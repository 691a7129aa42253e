#pragma once
// Lets the target user of the setup session reset the local password through
// the cloud account the user signed in with: the account's identifier (only
// that, from the user's own account store,
// <home>/.config/arvenel/accounts.plist) is recorded in the daemon's state as
// "CirrantPasswordReset" {"UID", "AccountID"}. Without a target user, or
// without a signed-in account in the store, nothing is recorded and the
// answer is NO. The store's own name is opened without following a link;
// only the first account's identifier is taken from it.

#include "platform/services/sysadmin/SysadminFiles.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class CloudPasswordReset {
public:
    static constexpr const char* kStateKey = "CirrantPasswordReset";

    explicit CloudPasswordReset(SysadminState& state) : state_(state) {}

    bool setUp(std::uint32_t targetUID);
    // The identifier of the first account of the user's store; nothing without one.
    static std::optional<std::string> signedInAccountID(std::uint32_t uid);

private:
    SysadminState& state_;
};

}  // namespace platform::services::sysadmin
