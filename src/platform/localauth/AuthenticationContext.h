#pragma once
// The authentication context of one local-authentication sheet: the user id
// the sheet resolved, the credential typed into it, and whether a credential
// is accepted for that user. A credential is accepted when the user exists
// in the directory and the credential matches the user's password verifier;
// a process that cannot read the verifiers accepts nothing. Main thread.

#include "platform/foundation/Secret.h"

#include <cstdint>
#include <optional>

namespace platform::localauth {

class AuthenticationContext {
public:
    // Credential types of the context.
    static constexpr int kTypedCredential = -5;
    static constexpr int kPasswordCredential = -1;

    void setUID(std::uint32_t uid) { uid_ = uid; }
    std::uint32_t uid() const { return uid_; }
    void setTyped(Secret typed) { typed_ = std::move(typed); }

    // The credential of `type` (only the typed one is kept); nothing when none was typed.
    std::optional<Secret> credentialOfType(int type) const;
    // Sets the credential of `type`: true when the context accepts it.
    bool setCredential(const Secret& credential, int type);

private:
    std::uint32_t uid_ = 0;
    std::optional<Secret> typed_;
};

}  // namespace platform::localauth
