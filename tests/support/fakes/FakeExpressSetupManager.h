#pragma once
// Express setup: express values are in use while `usingExpress`, for the
// features in `expressFeatures` (its table); records every feature asked.
// The other questions answer from the table by name ("shouldShowExpressSetup"
// and "boolValueForFeature" default YES, the rest NO).

#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeExpressSetupManager : public ExpressSetupManagerProtocol, public Fake {
public:
    // Set before use.
    std::atomic<bool> usingExpress{true};
    std::set<ExpressSetupFeature> expressFeatures;

    std::vector<ExpressSetupFeature> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool usingExpressSetupValues() const override { return usingExpress.load(); }
    bool usingExpressValueForFeature(ExpressSetupFeature feature) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(feature);
        return usingExpress && expressFeatures.count(feature) > 0;
    }
    bool shouldShowExpressSetup() override { return answerOf("shouldShowExpressSetup", true); }
    bool expressSettingsHasFeature(ExpressSetupFeature feature) const override {
        return expressFeatures.count(feature) > 0;
    }
    bool boolValueForFeature(ExpressSetupFeature) const override { return answerOf("boolValueForFeature", true); }
    bool expressSettingsHasMurrinOptIn() const override { return answerOf("expressSettingsHasMurrinOptIn", false); }
    bool murrinEnabled() const override { return answerOf("murrinEnabled", false); }
    bool murrinDataSharingOptedIn() const override { return answerOf("murrinDataSharingOptedIn", false); }
    std::optional<std::string> appearanceModeAsString() const override {
        return answerOf("appearanceModeAsString", std::optional<std::string>());
    }
    void pushSettingsToCloudWithCompletion(std::function<void()> completion) override {
        respond("pushSettingsToCloudWithCompletion", std::move(completion));
    }
    // "configureFeaturesUsingExpressValues 1|0"; express values are then in use when accepted.
    void configureFeaturesUsingExpressValues(bool accepted) override {
        record("configureFeaturesUsingExpressValues " + flag(accepted));
        usingExpress = accepted;
    }
    // Each feature's id as its identifier ("id-1"), in list order.
    std::vector<std::string> privacyIdentifersForFeatures(const std::vector<ExpressSetupFeature>& features) const override {
        std::vector<std::string> identifiers;
        for (auto feature : features) identifiers.push_back("id-" + std::to_string(static_cast<int>(feature)));
        return identifiers;
    }
    bool usingDefaultSettings() const override { return answerOf("usingDefaultSettings", false); }
    std::string bodyTextKeyBasedOnExpressSettingsDeviceClass() const override {
        return answerOf("bodyTextKeyBasedOnExpressSettingsDeviceClass", std::string("EXPRESS_SETUP_SUMMARY_KIVO"));
    }
    std::string expressSettingsDeviceClass() const override {
        return answerOf("expressSettingsDeviceClass", std::string("Kivo"));
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<ExpressSetupFeature> asked_;
};

}  // namespace fakes
