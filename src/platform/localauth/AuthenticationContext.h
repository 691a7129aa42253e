#pragma once
// The authentication context of one local-authentication sheet: the user id
// the sheet resolved, the credential typed into it, and whether a credential
// is accepted for that user. A credential is accepted when the user exists
// in the directory and the directory's node says it is the user's password:
// the verifiers are the system-administration daemon's, so the check goes to
// it, off the calling thread, and waits at most the node's bound (a silent
// daemon accepts nothing). The context never reads a verifier itself.
// Main thread.

#include "platform/foundation/Secret.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::localauth {

class AuthenticationContext {
public:
    // Credential types of the context.
    static constexpr int kTypedCredential = -5;
    static constexpr int kPasswordCredential = -1;
    // A password the context holds, unchecked, to hand on to another process
    // through its externalised form (a migration's unlocking of this computer).
    static constexpr int kHeldPasswordCredential = -9;

    void setUID(std::uint32_t uid) { uid_ = uid; }
    std::uint32_t uid() const { return uid_; }
    void setTyped(Secret typed) { typed_ = std::move(typed); }

    // The credential of `type` (only the typed one is kept); nothing when none was typed.
    std::optional<Secret> credentialOfType(int type) const;
    // Sets the credential of `type`; `reply` hears whether the context accepts
    // it, exactly once, on any thread (never before this returns when the
    // directory is asked).
    void setCredential(const Secret& credential, int type, std::function<void(bool accepted)> reply);
    // The context as another process takes it in: the held password, in
    // memory only. Nothing until one is held.
    std::optional<Secret> externalizedContext() const;

private:
    std::uint32_t uid_ = 0;
    std::optional<Secret> typed_;
    std::optional<Secret> held_;
};

}  // namespace platform::localauth
