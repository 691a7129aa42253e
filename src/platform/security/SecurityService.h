#pragma once
// The platform's security service as the setup program uses it: creating
// the generic password item that its password prompt asks through. The
// prompt itself is the system's password dialog (ui::PasswordPanel).
//
// What the stand-in answers comes from
// var/lib/arvenel/services/security.plist under the root
// (`services.security` of a machine description; no secrets):
//   "CreatePasswordItemFails"  boolean, default false: the item cannot be made.
// Any thread.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>

namespace platform::security {

class SecurityService {
public:
    static constexpr const char* kErrorDomain = "platform.security";
    enum ErrorCode : std::int64_t { CreateItemFailed = 1 };
    // The prompt's status when the person cancelled it.
    static constexpr std::int64_t kUserCanceledStatus = -60006;

    static std::filesystem::path factsPath();
    // Nothing when the item was made, else why not.
    static std::optional<Error> createGenericPasswordItem();
};

}  // namespace platform::security
