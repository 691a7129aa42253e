/*
 * Keeps the identifiers of two sleep assertions in a dictionary, whose emptiness stands for
 * nothing held. Acquiring asks the service for both assertions and stores an identifier for
 * whichever succeeds. Releasing looks up the two keys in turn and drops an entry once the service
 * has taken it back, so the pair can be partly held at times.
 */
#include "app/system/PowerManagementManager.h"

#include "app/panes/HXLogManager.h"
#include "platform/power/PowerManagement.h"

#include <limits>
#include <string>

namespace {

using platform::power::AssertionDescription;
using platform::power::AssertionID;
using platform::power::AssertionKind;
using platform::power::kPowerSuccess;

constexpr const char* kAcquire = "-[PowerManagementManager acquireSystemAndDisplaySleepAssertionsForName:]";
constexpr const char* kRelease = "-[PowerManagementManager releaseSystemAndDisplaySleepAssertions]";

}  // namespace

PowerManagementManager::PowerManagementManager() : PowerManagementManager(platform::power::PowerManagement::shared()) {}

PowerManagementManager::PowerManagementManager(platform::power::PowerManagement& power) : power_(power) {}

void PowerManagementManager::acquireSystemAndDisplaySleepAssertionsForName(std::string_view name) {
    // Creating again would overwrite the identifiers stored under the same two keys, and the
    // earlier assertions could then no longer be released.
    if (!powerAssertionIDs_.empty()) return;

    const std::string base(name);
    auto system = AssertionDescription::make(AssertionKind::PreventSystemSleep, base + " - System Sleep Assertion");
    auto display = AssertionDescription::make(AssertionKind::UserIsActive, base + " - Display Sleep Assertion",
                                              /*appliesWhenLidClosed=*/true);
    // Both descriptions are checked before either assertion is created, so a bad one leaves
    // nothing to undo.
    if (!system || !display) {
        HXLOG_AT(kAcquire, "System/Display sleep prevention failed.");
        return;
    }

    AssertionID systemID = 0;
    AssertionID displayID = 0;
    const auto systemResult = power_.createAssertion(*system, &systemID);
    const auto displayResult = power_.createAssertion(*display, &displayID);

    // The results are judged separately: if the system assertion fails and the display one
    // succeeds, one entry is stored, and the later release passes over the absent key.
    if (systemResult != kPowerSuccess) {
        HXLOG_AT(kAcquire, "System sleep prevention failed.");
    } else {
        HXLOG_AT(kAcquire, "Preventing system sleep.");
        powerAssertionIDs_[kSystemSleepPowerAssertionIDKey] = platform::Value(systemID);
    }
    if (displayResult != kPowerSuccess) {
        HXLOG_AT(kAcquire, "Display sleep prevention failed.");
    } else {
        HXLOG_AT(kAcquire, "Preventing display sleep.");
        powerAssertionIDs_[kDisplaySleepPowerAssertionIDKey] = platform::Value(displayID);
    }
}

void PowerManagementManager::releaseSystemAndDisplaySleepAssertions() {
    if (powerAssertionIDs_.empty()) return;
    releaseAssertion(kSystemSleepPowerAssertionIDKey, "System sleep assertion release failed.",
                     "System sleep reenabled.");
    releaseAssertion(kDisplaySleepPowerAssertionIDKey, "Display sleep assertion release failed.",
                     "Display sleep reenabled.");
}

void PowerManagementManager::releaseAssertion(const char* key, const char* failureText, const char* successText) {
    const AssertionID id = assertionIDForKey(key);
    if (id == 0) return;
    if (power_.releaseAssertion(id) != kPowerSuccess) {
        HXLOG_AT(kRelease, failureText);
        return;
    }
    HXLOG_AT(kRelease, successText);
    powerAssertionIDs_.erase(key);
}

std::uint32_t PowerManagementManager::assertionIDForKey(const char* key) const {
    auto it = powerAssertionIDs_.find(key);
    if (it == powerAssertionIDs_.end()) return 0;
    const auto id = it->second.integerValue();
    // The dictionary can be replaced from outside, so the range is checked before narrowing:
    // 4294967297 would otherwise become 1 and -1 would become 4294967295, and releasing those
    // could hit an assertion that is not ours.
    if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(*id);
}
