#pragma once
// Keeps the machine and its display awake while a long operation runs (the
// first-login optimisation, the migration transfer): takes one pair of named
// sleep-prevention assertions and gives them back.
//
// There is no counting: the first acquire takes the pair, whatever name later
// callers give, and any release gives it back. A release that fails keeps the
// identifier, so the next acquire does nothing and the next release tries
// again. No lock: callers take and give back the pair from one thread at a
// time. Failures are logged, never reported.

#include "flow/neighbours/PowerManagementManagerProtocol.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string_view>

namespace platform::power {
class PowerManagement;
}

class PowerManagementManager : public PowerManagementManagerProtocol {
public:
    static constexpr const char* kSystemSleepPowerAssertionIDKey = "systemSleepPowerAssertionID";
    static constexpr const char* kDisplaySleepPowerAssertionIDKey = "displaySleepPowerAssertionID";

    // Over the machine's power-management service.
    PowerManagementManager();
    // Over another service, which must outlive the manager.
    explicit PowerManagementManager(platform::power::PowerManagement& power);

    // Takes "<name> - System Sleep Assertion" and "<name> - Display Sleep
    // Assertion" (the display one also while the lid is closed), unless a
    // pair, or part of one, is held.
    void acquireSystemAndDisplaySleepAssertionsForName(std::string_view name) override;
    void releaseSystemAndDisplaySleepAssertions() override;

    // The identifiers held, by the two keys above; an absent key is not held.
    const platform::Dictionary& powerAssertionIDs() const { return powerAssertionIDs_; }
    void setPowerAssertionIDs(platform::Dictionary ids) { powerAssertionIDs_ = std::move(ids); }

private:
    // The identifier stored under `key`; 0 when absent or not an assertion
    // identifier.
    std::uint32_t assertionIDForKey(const char* key) const;
    void releaseAssertion(const char* key, const char* failureText, const char* successText);

    platform::power::PowerManagement& power_;
    platform::Dictionary powerAssertionIDs_;
};
