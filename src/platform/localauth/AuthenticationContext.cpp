#include "platform/localauth/AuthenticationContext.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"

namespace platform::localauth {

std::optional<Secret> AuthenticationContext::credentialOfType(int type) const {
    if (type != kTypedCredential || !typed_ || typed_->empty()) return std::nullopt;
    return typed_;
}

bool AuthenticationContext::setCredential(const Secret& credential, int type) {
    if (type != kPasswordCredential || credential.empty() || uid_ == 0) return false;
    const auto record = directory::UserDatabase::userWithUID(uid_);
    if (!record || record->passwordVerifier.empty()) return false;
    return directory::PasswordVerifier::verify(credential, record->passwordVerifier);
}

}  // namespace platform::localauth
