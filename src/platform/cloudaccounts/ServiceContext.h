#pragma once
// The objects of the account services that carry one sign-in to the
// account's services: the cloud sign-in delegate (the settings of the cloud
// service's sign-in), the store's sign-in context, and the mutable service
// context that holds the authentication results with one sign-in context per
// service type. They are plain values here: only the settings the panes set
// are kept, and the identity token travels beside the results as a secret.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform::cloudaccounts {

// Service types of the account services.
enum class ServiceType : std::int64_t { Cloud = 1, Store = 2 };

class CloudSignInDelegate {
public:
    // The window the sign-in presents over (opaque to the account services).
    const void* presentingWindow = nullptr;
    bool skipDataClassEnablement = true;
    bool skipDataProtectionEnablement = true;
    bool keepLoginResponse = true;
    bool enableDataClassesInBackground = true;
    std::int64_t deviceLocatingActivationAction = 0;
    // The authentication results the data-protection context was made from.
    Value dataProtectionContext;
    // Terms the sign-in must accept (empty: none), and the OS version the
    // terms are shown for (empty: this system's).
    Array requiredTerms;
    std::string deviceOSVersion;
};

struct StoreSignInContext {
    bool canMakeAccountActive = false;
};

using SignInContext = std::variant<std::shared_ptr<CloudSignInDelegate>, StoreSignInContext, Value>;

struct ServiceContext {
    Value authenticationResults;
    // The account the results are of.
    std::string accountName;
    Secret identityToken;
    std::map<ServiceType, SignInContext> signInContexts;
    bool forceOperation = false;
    std::int64_t interfacePermissions = 0;
    const void* hostWindow = nullptr;

    // The cloud sign-in delegate, when the cloud entry is one.
    std::shared_ptr<CloudSignInDelegate> cloudSignInDelegate() const;
};

}  // namespace platform::cloudaccounts
