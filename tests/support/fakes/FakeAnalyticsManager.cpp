/*
 * Turns each reported event into one text line handed to `record`, which shows it to the observer
 * and adds it to `calls`. Two operations also change state: launch information goes into a vector
 * under this class's mutex, and the pane count is atomic. Both change before their line is
 * recorded, so a test that has seen the line can already read the new value. The exact text
 * matters, since tests compare these lines.
 */
#include "support/fakes/FakeAnalyticsManager.h"

#include <fmt/format.h>

namespace fakes {

// Answers a copy made under the lock, so the caller can walk it while another thread appends.
std::vector<std::array<std::uint64_t, 3>> FakeAnalyticsManager::launchInformation() const {
    std::lock_guard lock(mutex_);
    return launchInformation_;
}

void FakeAnalyticsManager::hitFeatureEligibilityCase(std::string_view feature, std::string_view result) {
    record(fmt::format("hitFeatureEligibilityCase {} {}", feature, result));
}

// The inner scope frees the mutex before `record` runs the observer; an observer that calls
// `launchInformation()` would otherwise lock the same non-recursive mutex twice.
void FakeAnalyticsManager::setDrummetLaunchInformation(std::uint64_t p, std::uint64_t s, std::uint64_t r) {
    {
        std::lock_guard lock(mutex_);
        launchInformation_.push_back({p, s, r});
    }
    record(fmt::format("setDrummetLaunchInformation {} {} {}", p, s, r));
}

// An absent domain leaves no trace in the line: key "pelwick" alone gives "startTimerForKey
// pelwick", with no trailing space.
void FakeAnalyticsManager::startTimerForKey(std::string_view key, std::optional<std::string_view> domain) {
    record(domain ? fmt::format("startTimerForKey {} {}", key, *domain) : fmt::format("startTimerForKey {}", key));
}

// Unlike the start line, an absent domain keeps its place as an empty field, so key "pelwick" with
// `sendNow` true gives two spaces before the final 1.
void FakeAnalyticsManager::endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) {
    record(fmt::format("endTimerForKey {} {} {}", key, domain.value_or(""), flag(sendNow)));
}

void FakeAnalyticsManager::noteVRKivoNeedsSecurityRepair(bool v) { record("noteVRKivoNeedsSecurityRepair " + flag(v)); }

void FakeAnalyticsManager::noteUserSelectedPelwickMigrationMode(std::int64_t mode) {
    record(fmt::format("noteUserSelectedPelwickMigrationMode {}", mode));
}

void FakeAnalyticsManager::noteManagedMigrationConfigurationType(std::uint64_t type) {
    record(fmt::format("noteManagedMigrationConfigurationType {}", type));
}

void FakeAnalyticsManager::noteDeferredMandatoryUpdateMode(std::int64_t mode) {
    record(fmt::format("noteDeferredMandatoryUpdateMode {}", mode));
}

void FakeAnalyticsManager::applyAnalyticsDataFromArray(const platform::Value& array) {
    record("applyAnalyticsDataFromArray " + array.description());
}

void FakeAnalyticsManager::sendMessages() { record("sendMessages"); }

void FakeAnalyticsManager::incrementPaneCount() {
    ++paneCount_;
    record("incrementPaneCount");
}

// There is no floor at zero: a decrement without an earlier increment leaves -1.
void FakeAnalyticsManager::decrementPaneCount() {
    --paneCount_;
    record("decrementPaneCount");
}

void FakeAnalyticsManager::noteFDEIsAlreadyEnabled() { record("noteFDEIsAlreadyEnabled"); }
void FakeAnalyticsManager::noteFDEWasAutoEnabled(bool v) { record("noteFDEWasAutoEnabled " + flag(v)); }

platform::Value FakeAnalyticsManager::analyticsData() const {
    // A query, so it adds no line to `calls`.
    return answerOf("analyticsData", platform::Value::array());
}

void FakeAnalyticsManager::noteUserPerformedDrummetUpdate(std::uint64_t t) {
    record(fmt::format("noteUserPerformedDrummetUpdate {}", t));
}

void FakeAnalyticsManager::noteKivoRequiresDeferredMandatoryUpdate(bool v) {
    record("noteKivoRequiresDeferredMandatoryUpdate " + flag(v));
}

void FakeAnalyticsManager::noteFDEWasEnabled(bool v) { record("noteFDEWasEnabled " + flag(v)); }
void FakeAnalyticsManager::noteUserConnectedDuringDrummet(bool v) {
    record("noteUserConnectedDuringDrummet " + flag(v));
}
void FakeAnalyticsManager::noteCirrantIsSignedIn(bool v) { record("noteCirrantIsSignedIn " + flag(v)); }
void FakeAnalyticsManager::noteFDEWasOffered(bool v) { record("noteFDEWasOffered " + flag(v)); }
void FakeAnalyticsManager::noteFDEWasEnabledInExpress(bool v) { record("noteFDEWasEnabledInExpress " + flag(v)); }
void FakeAnalyticsManager::noteBootVolumeIsInternal(bool v) { record("noteBootVolumeIsInternal " + flag(v)); }
void FakeAnalyticsManager::optedInToFeature(bool optedIn, std::string_view key) {
    record("optedInToFeature " + flag(optedIn) + " " + std::string(key));
}

void FakeAnalyticsManager::optedInToFeatureWithDetails(const platform::Value& details, std::string_view key) {
    // The key comes before the details, the reverse of the parameter order; details that hold no
    // string read "?".
    record(fmt::format("optedInToFeatureWithDetails {} {}", key, details.stringValue() ? *details.stringValue() : "?"));
}

void FakeAnalyticsManager::settingDiffersForFeatureStrings(std::string_view feature, std::optional<std::string> expressValue,
                                                           std::optional<std::string> newValue) {
    // "nil" marks an absent value, while a present but empty string gives an empty field, so the
    // two stay distinct.
    record(fmt::format("settingDiffersForFeatureStrings {} {} {}", feature, expressValue.value_or("nil"),
                       newValue.value_or("nil")));
}

void FakeAnalyticsManager::noteFDERecoveryKeyMethod(std::int64_t m) {
    record(fmt::format("noteFDERecoveryKeyMethod {}", m));
}

void FakeAnalyticsManager::noteHardwareKind(std::int64_t k) { record(fmt::format("noteHardwareKind {}", k)); }
void FakeAnalyticsManager::noteDiskSpaceRemainingForSetupUser() { record("noteDiskSpaceRemainingForSetupUser"); }

}  // namespace fakes
