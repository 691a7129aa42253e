/*
 * Keeps the primary account and the options of finished setups in memory behind one mutex, and
 * hands out copies of both.
 */
#include "platform/cloudaccounts/AuthenticationAccounts.h"

namespace platform::cloudaccounts {

std::shared_ptr<AuthenticationAccounts> AuthenticationAccounts::shared() {
    // Created on the first call, which C++ makes thread-safe for a local static. Callers of
    // shared() get the same object and so see one another's changes.
    static const std::shared_ptr<AuthenticationAccounts> instance = std::make_shared<InMemoryAuthenticationAccounts>();
    return instance;
}

void InMemoryAuthenticationAccounts::setPrimaryAccount(std::optional<PrimaryAccount> account) {
    std::lock_guard lock(mutex_);
    account_ = account;
}

std::optional<PrimaryAccount> InMemoryAuthenticationAccounts::primaryAccount() const {
    std::lock_guard lock(mutex_);
    return account_;
}

void InMemoryAuthenticationAccounts::finishedSetup(std::int64_t options) {
    std::lock_guard lock(mutex_);
    finishedSetupCalls_.push_back(options);
}

std::vector<std::int64_t> InMemoryAuthenticationAccounts::finishedSetupCalls() const {
    std::lock_guard lock(mutex_);
    return finishedSetupCalls_;
}

}  // namespace platform::cloudaccounts
