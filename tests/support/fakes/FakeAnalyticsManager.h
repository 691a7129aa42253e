/*
 * Stands in for the collector behind its protocol while the test reads what happened through the
 * `Fake` base. Operations that return nothing leave a line in `calls`, and `analyticsData` is the
 * one protocol query, answered from the answer table without a line. Simple formatters are defined
 * here and the others in the source file, but they all end in `record`. Calls may come from
 * several threads, so the state kept beside the lines has its own mutex or is atomic.
 */
#pragma once
// The analytics collector: one line per call, the operation's name and its
// arguments ("startTimerForKey pelwick", "endTimerForKey Country
// corvane.arvenel.Kivora.transition_time 1", "noteDeferredMandatoryUpdateMode 3").
// It also keeps the launch information and the pane count as the real
// collector does; "analyticsData" answers from the table (default: an empty array).

#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace fakes {

// Code under test holds this as the protocol, and the test uses the `Fake` side for `calls`,
// `answers` and `observer`. The destructor of `Fake` is protected, so the object cannot be deleted
// through a `Fake` pointer.
class FakeAnalyticsManager : public HXAnalyticsManagerProtocol, public Fake {
public:
    // Set once, by the flow controller's initialiser.
    std::vector<std::array<std::uint64_t, 3>> launchInformation() const;
    // Increments minus decrements so far, readable from any thread without the mutex.
    int paneCount() const { return paneCount_.load(); }

    void hitFeatureEligibilityCase(std::string_view feature, std::string_view result) override;
    // Each call appends one triple in parameter order, so (1, 2, 3) is kept as {1, 2, 3} and a
    // second call shows up as a second entry instead of replacing the first.
    void setDrummetLaunchInformation(std::uint64_t primaryType, std::uint64_t secondaryType,
                                     std::uint64_t launchReason) override;
    void startTimerForKey(std::string_view key, std::optional<std::string_view> domain) override;
    // `sendNow` is the last field of the line, written as 1 or 0.
    void endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) override;
    void noteVRKivoNeedsSecurityRepair(bool needsRepair) override;
    void noteDeferredMandatoryUpdateMode(std::int64_t mode) override;
    void noteUserSelectedPelwickMigrationMode(std::int64_t mode) override;
    void noteManagedMigrationConfigurationType(std::uint64_t type) override;
    void applyAnalyticsDataFromArray(const platform::Value& array) override;
    void sendMessages() override;
    void incrementPaneCount() override;
    void decrementPaneCount() override;
    void noteFDEIsAlreadyEnabled() override;
    void noteFDEWasAutoEnabled(bool enabled) override;
    // An answer set for this name must be stored as a `platform::Value`; another type fails the
    // test and gives the empty array.
    platform::Value analyticsData() const override;
    void noteUserPerformedDrummetUpdate(std::uint64_t updateType) override;
    // "noteOptionalMandatoryUpdateSkipped <1|0>"
    void noteOptionalMandatoryUpdateSkipped(bool skipped) override {
        record(std::string("noteOptionalMandatoryUpdateSkipped ") + flag(skipped));
    }
    void noteKivoRequiresDeferredMandatoryUpdate(bool required) override;
    void noteFDEWasEnabled(bool enabled) override;
    void noteUserConnectedDuringDrummet(bool connected) override;
    void noteCirrantIsSignedIn(bool signedIn) override;
    void noteFDEWasOffered(bool offered) override;
    void noteFDEWasEnabledInExpress(bool enabled) override;
    void noteBootVolumeIsInternal(bool internal) override;
    // "optedInToFeatureWithDetails <key> <details as a string>"
    void optedInToFeatureWithDetails(const platform::Value& details, std::string_view key) override;
    // "settingDiffersForFeature <feature> <express> <new>" (flags 1/0)
    void settingDiffersForFeature(std::string_view feature, bool expressValue, bool newValue) override {
        // Express value first, then the new one: feature "maps" going from true to false reads
        // "settingDiffersForFeature maps 1 0".
        record(std::string("settingDiffersForFeature ") + std::string(feature) + " " + flag(expressValue) + " " +
               flag(newValue));
    }
    // "noteFeaturesOfferedInExpressSetup <names joined by ','> <accepted>"
    void noteFeaturesOfferedInExpressSetup(const platform::Value& featureList, bool accepted) override {
        // Joined by hand so that a comma goes in only once some text is there: "a" and "b",
        // accepted, read "noteFeaturesOfferedInExpressSetup a,b 1".
        std::string names;
        // A value that is not an array gives no names, which leaves an empty field between two
        // spaces. An entry that is not a string adds empty text, so "a", 5, "b" reads "a,,b".
        if (const platform::Array* list = featureList.arrayValue())
            for (const auto& name : *list)
                names += std::string(names.empty() ? "" : ",") + (name.stringValue() ? *name.stringValue() : "");
        record("noteFeaturesOfferedInExpressSetup " + names + " " + flag(accepted));
    }
    // "settingDiffersForFeatureStrings <feature> <express> <new>" (absent values read "nil")
    void settingDiffersForFeatureStrings(std::string_view feature, std::optional<std::string> expressValue,
                                         std::optional<std::string> newValue) override;
    void noteFDERecoveryKeyMethod(std::int64_t method) override;
    void noteHardwareKind(std::int64_t kind) override;
    void noteDiskSpaceRemainingForSetupUser() override;
    void optedInToFeature(bool optedIn, std::string_view key) override;
    // "noteNetworkJoinedUsingProximityData 1"
    void noteNetworkJoinedUsingProximityData(bool joined) override {
        record(std::string("noteNetworkJoinedUsingProximityData ") + (joined ? "1" : "0"));
    }
    // "noteUsedProximityDataForSetup 1", "noteUserUsedVisualProximityPairing 0",
    // "noteProximityConnectionAvailableForCorvaneAccountSignIn 1",
    // "noteProximityCorvaneAccountSignInSuccess 0"
    void noteUsedProximityDataForSetup(bool used) override { record("noteUsedProximityDataForSetup " + flag(used)); }
    void noteUserUsedVisualProximityPairing(bool used) override {
        record("noteUserUsedVisualProximityPairing " + flag(used));
    }
    void noteProximityConnectionAvailableForCorvaneAccountSignIn(bool available) override {
        record("noteProximityConnectionAvailableForCorvaneAccountSignIn " + flag(available));
    }
    void noteProximityCorvaneAccountSignInSuccess(bool success) override {
        record("noteProximityCorvaneAccountSignInSuccess " + flag(success));
    }
    // "traceBetaReEnrollmentStatus 2"
    void traceBetaReEnrollmentStatus(std::uint64_t status) override {
        // The status is written as its plain decimal number, with no mapping to a name.
        record("traceBetaReEnrollmentStatus " + std::to_string(status));
    }
    // "traceWasInitiatedFromSWNotification 1"
    void traceWasInitiatedFromSWNotification(bool initiated) override {
        record("traceWasInitiatedFromSWNotification " + flag(initiated));
    }

private:
    // Guards `launchInformation_` only. It is separate from the private mutex of the same name in
    // `Fake`, which guards the held replies.
    mutable std::mutex mutex_;
    std::vector<std::array<std::uint64_t, 3>> launchInformation_;
    // Atomic because pane changes and the test's reads may come from different threads.
    std::atomic<int> paneCount_{0};
};

}  // namespace fakes
