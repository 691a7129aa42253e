#pragma once
// The platform account manager's view of the signed-in cloud account's
// services: whether an account is signed in, and for each service (by its
// data-class identifier) whether it exists, whether it can be switched on or
// off on this machine for this user, whether it is on, its properties, and
// the switch itself, optionally with a switching option value.
//
// InMemoryAccountServices keeps that state in a table and records every
// switch; the program has no account back end yet.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudaccounts {

class AccountServices {
public:
    virtual ~AccountServices() = default;
    virtual bool hasSignedInAccount() const = 0;
    virtual bool hasService(const std::string& identifier) const = 0;
    virtual bool canBeSwitched(const std::string& identifier) const = 0;
    virtual bool isEnabled(const std::string& identifier) const = 0;
    // Null when the service or the property is missing.
    virtual Value property(const std::string& identifier, const std::string& key) const = 0;
    virtual void setEnabled(const std::string& identifier, bool enabled, std::optional<std::int64_t> option) = 0;
};

struct ServiceState {
    bool canBeSwitched = true;
    bool enabled = false;
    Dictionary properties;
};

struct ServiceSwitchRecord {
    std::string identifier;
    bool enabled = false;
    std::optional<std::int64_t> option;
    bool operator==(const ServiceSwitchRecord&) const = default;
};

class InMemoryAccountServices final : public AccountServices {
public:
    void setSignedIn(bool signedIn);
    void setService(const std::string& identifier, ServiceState state);
    std::vector<ServiceSwitchRecord> switches() const;

    bool hasSignedInAccount() const override;
    bool hasService(const std::string& identifier) const override;
    bool canBeSwitched(const std::string& identifier) const override;
    bool isEnabled(const std::string& identifier) const override;
    Value property(const std::string& identifier, const std::string& key) const override;
    void setEnabled(const std::string& identifier, bool enabled, std::optional<std::int64_t> option) override;

private:
    mutable std::mutex mutex_;
    bool signedIn_ = false;
    std::map<std::string, ServiceState, std::less<>> services_;
    std::vector<ServiceSwitchRecord> switches_;
};

}  // namespace platform::cloudaccounts
