/*
 * Finds the cloud entry in the sign-in context map and returns its delegate, or null when the
 * entry is missing or holds another alternative.
 */
#include "platform/cloudaccounts/ServiceContext.h"

namespace platform::cloudaccounts {

std::shared_ptr<CloudSignInDelegate> ServiceContext::cloudSignInDelegate() const {
    auto found = signInContexts.find(ServiceType::Cloud);
    if (found == signInContexts.end())
        return nullptr;
    if (const auto* delegate = std::get_if<std::shared_ptr<CloudSignInDelegate>>(&found->second))
        return *delegate;
    return nullptr;
}

}  // namespace platform::cloudaccounts
