#pragma once
// The stand-in directory's global password policy for user records, as the
// directory service answers it: a text of "key=value" words ("minChars=8").
// The policy itself is the dictionary the daemon keeps in
// var/lib/arvenel/directory/password-policy.plist ("minChars": integer).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::directory {

class PasswordPolicy {
public:
    static constexpr const char* kErrorDomain = "platform.directory.passwordContent";
    enum ErrorCode : std::int64_t { ContainsNul = 1 };

    static std::filesystem::path path();
    // "minChars=<n>" when the policy names a minimum length; empty otherwise.
    static std::string globalPolicyText();
    // Why the directory refuses `password` for the user `userName`, or nothing
    // when it takes it. A password with a NUL byte cannot be stored.
    static std::optional<Error> contentCheck(const Secret& password, std::string_view userName);
};

}  // namespace platform::directory
