#pragma once
// The platform's cloud-account authentication manager, as far as setup asks
// it: whether there is a primary cloud account, its age range, whether it is
// a beneficiary (legacy-contact) account and whether it is eligible for an
// account update; and it is told when setup has finished.
//
// InMemoryAuthenticationAccounts holds those answers and counts what it was
// told; the program's shared instance starts without a primary account (no
// account back end yet).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::cloudaccounts {

enum class AgeRange { Unknown = 0, Child = 1, Teen = 2, Adult = 3 };

struct PrimaryAccount {
    AgeRange ageRange = AgeRange::Adult;
    bool beneficiary = false;
    bool eligibleForUpdate = false;
};

class AuthenticationAccounts {
public:
    virtual ~AuthenticationAccounts() = default;
    virtual std::optional<PrimaryAccount> primaryAccount() const = 0;
    // Setup has finished; `options` are the platform's (0: none).
    virtual void finishedSetup(std::int64_t options) = 0;
    static std::shared_ptr<AuthenticationAccounts> shared();
};

class InMemoryAuthenticationAccounts final : public AuthenticationAccounts {
public:
    void setPrimaryAccount(std::optional<PrimaryAccount> account);
    std::optional<PrimaryAccount> primaryAccount() const override;
    void finishedSetup(std::int64_t options) override;
    // The options of each finishedSetup() call, in order.
    std::vector<std::int64_t> finishedSetupCalls() const;

private:
    mutable std::mutex mutex_;
    std::optional<PrimaryAccount> account_;
    std::vector<std::int64_t> finishedSetupCalls_;
};

}  // namespace platform::cloudaccounts
