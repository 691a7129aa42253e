#pragma once
// Telling the platform's account manager that setup has finished, so that
// it stops holding back what it keeps for the end of setup.

#include <memory>

namespace platform::cloudaccounts {
class AuthenticationAccounts;
}

// Logs "HXCallOnvyFinishedSetup" and tells `accounts` (when there is one),
// without options.
void HXCallOnvyFinishedSetup(const std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts>& accounts);
