/*
 * Serves account questions from a table in memory, with one mutex guarding the sign-in flag, the
 * services and the list of switches. Queries combine the flag with the table, so signing out hides
 * the services without erasing them: one that was enabled reads as off while signed out and as on
 * again after signing in.
 */
#include "platform/cloudaccounts/AccountServices.h"

namespace platform::cloudaccounts {

void InMemoryAccountServices::setSignedIn(bool signedIn) {
    std::lock_guard lock(mutex_);
    signedIn_ = signedIn;
}

void InMemoryAccountServices::setService(const std::string& identifier, ServiceState state) {
    std::lock_guard lock(mutex_);
    // Replaces the whole state of a known identifier, so the result of an earlier setEnabled() is
    // overwritten too; its record in `switches_` stays.
    services_[identifier] = std::move(state);
}

std::vector<ServiceSwitchRecord> InMemoryAccountServices::switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
}

bool InMemoryAccountServices::hasSignedInAccount() const {
    std::lock_guard lock(mutex_);
    return signedIn_;
}

bool InMemoryAccountServices::hasService(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    return signedIn_ && services_.count(identifier) > 0;
}

bool InMemoryAccountServices::canBeSwitched(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(identifier);
    return signedIn_ && it != services_.end() && it->second.canBeSwitched;
}

bool InMemoryAccountServices::isEnabled(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(identifier);
    return signedIn_ && it != services_.end() && it->second.enabled;
}

Value InMemoryAccountServices::property(const std::string& identifier, const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(identifier);
    if (!signedIn_ || it == services_.end()) return {};
    auto entry = it->second.properties.find(key);
    return entry == it->second.properties.end() ? Value() : entry->second;
}

void InMemoryAccountServices::setEnabled(const std::string& identifier, bool enabled,
                                         std::optional<std::int64_t> option) {
    std::lock_guard lock(mutex_);
    // Recorded without conditions: a switch of an unknown service, or one made while signed out,
    // still appears in switches(). An unknown identifier gets no new table entry.
    switches_.push_back({identifier, enabled, option});
    auto it = services_.find(identifier);
    if (it != services_.end()) it->second.enabled = enabled;
}

}  // namespace platform::cloudaccounts
