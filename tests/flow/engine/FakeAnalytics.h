#pragma once
// An analytics collector that keeps what the flow and the window tell it: the
// launch information, the duration timers started and ended (as
// "start <key> <domain>" and "end <key> <domain>[ now]", "-" for no domain),
// and the pane count. Every other note is dropped.

#include "flow/neighbours/HXAnalyticsManagerProtocol.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flowtest {

class FakeAnalytics : public HXAnalyticsManagerProtocol {
public:
    // Set once, by the flow controller's initialiser.
    std::vector<std::array<std::uint64_t, 3>> launchInformation;

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int paneCount() const { return paneCount_.load(); }

    void setDrummetLaunchInformation(std::uint64_t p, std::uint64_t s, std::uint64_t r) override {
        launchInformation.push_back({p, s, r});
    }
    void startTimerForKey(std::string_view key, std::optional<std::string_view> domain) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(fmt::format("start {} {}", key, domain.value_or("-")));
    }
    void endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(fmt::format("end {} {}{}", key, domain.value_or("-"), sendNow ? " now" : ""));
    }
    void incrementPaneCount() override { ++paneCount_; }
    void decrementPaneCount() override { --paneCount_; }

    void hitFeatureEligibilityCase(std::string_view, std::string_view) override {}
    void noteVRKivoNeedsSecurityRepair(bool) override {}
    void noteDeferredMandatoryUpdateMode(std::int64_t) override {}
    void applyAnalyticsDataFromArray(const platform::Value&) override {}
    void sendMessages() override {}
    void noteFDEIsAlreadyEnabled() override {}
    void noteFDEWasAutoEnabled(bool) override {}
    platform::Value analyticsData() const override { return platform::Value::array(); }
    void noteUserPerformedDrummetUpdate(std::uint64_t) override {}
    void noteKivoRequiresDeferredMandatoryUpdate(bool) override {}
    void noteFDEWasEnabled(bool) override {}
    void noteCirrantIsSignedIn(bool) override {}
    void noteFDEWasOffered(bool) override {}
    void noteFDEWasEnabledInExpress(bool) override {}
    void noteBootVolumeIsInternal(bool) override {}
    void noteFDERecoveryKeyMethod(std::int64_t) override {}
    void noteHardwareKind(std::int64_t) override {}
    void noteDiskSpaceRemainingForSetupUser() override {}

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::atomic<int> paneCount_{0};
};

}  // namespace flowtest
