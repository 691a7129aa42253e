#pragma once
// The single-sign-on registration context that the enrollment's
// single-sign-on panes hand to each other and to the account panes: the
// organisation account's names and picture, and whether those panes create
// the local account themselves. Its password, when it carries one, is the
// one the person typed, held in memory as a Secret.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace platform::enrollment {

struct PlatformSSOContext {
    // How the organisation account is shown (its provider's name for it).
    std::string accountDisplayName;
    // The local account's short name and full name.
    std::string accountUserName;
    std::string fullName;
    std::optional<Data> profilePicture;
    std::optional<Secret> password;
    bool shouldCreatePlatformSSOUser = false;
};

}  // namespace platform::enrollment
