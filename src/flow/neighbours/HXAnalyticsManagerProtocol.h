#pragma once
// The one analytics collector of the process (daemon-connections subsystem).
// Every operation records on the collector's own serial queue and returns at
// once; none has a result except analyticsData() and the setup types.
//
// The operations after noteDiskSpaceRemainingForSetupUser() are those the
// feature panes and managers note to; they do nothing by default, so that a
// test double implements only the ones it checks.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class HXAnalyticsManagerProtocol {
public:
    virtual ~HXAnalyticsManagerProtocol() = default;

    // Records the reason text of a feature's eligibility ("cirrant_documents", "cirrant_desktop").
    virtual void hitFeatureEligibilityCase(std::string_view feature, std::string_view result) = 0;
    // Called once by the flow controller's initialiser.
    virtual void setDrummetLaunchInformation(std::uint64_t primaryType, std::uint64_t secondaryType,
                                             std::uint64_t launchReason) = 0;
    // Starts the duration timer named "<domain>-<key>", or by the key alone without a domain.
    virtual void startTimerForKey(std::string_view key, std::optional<std::string_view> domain = std::nullopt) = 0;
    // Records the timer's duration as an event and removes it; sent at once when `sendNow`.
    virtual void endTimerForKey(std::string_view key, std::optional<std::string_view> domain,
                                bool sendNow = false) = 0;
    virtual void noteVRKivoNeedsSecurityRepair(bool needsRepair) = 0;
    virtual void noteDeferredMandatoryUpdateMode(std::int64_t mode) = 0;
    // Restores the collector's kept state; an array it cannot use is reported as a fault and ignored.
    virtual void applyAnalyticsDataFromArray(const platform::Value& array) = 0;
    virtual void sendMessages() = 0;
    virtual void incrementPaneCount() = 0;
    // At 0 the count stays 0.
    virtual void decrementPaneCount() = 0;
    virtual void noteFDEIsAlreadyEnabled() = 0;
    virtual void noteFDEWasAutoEnabled(bool enabled) = 0;
    // The collector's state as an array, to be kept by the daemon across the user switch.
    virtual platform::Value analyticsData() const = 0;
    // Update type 0 to 6 ("None", "Optional", "Mandatory", "MDM", "Deferred",
    // "Migration Inline Minor OS", "Migration Inline Major OS").
    virtual void noteUserPerformedDrummetUpdate(std::uint64_t updateType) = 0;
    virtual void noteKivoRequiresDeferredMandatoryUpdate(bool required) = 0;
    virtual void noteFDEWasEnabled(bool enabled) = 0;
    virtual void noteCirrantIsSignedIn(bool signedIn) = 0;
    virtual void noteFDEWasOffered(bool offered) = 0;
    virtual void noteFDEWasEnabledInExpress(bool enabled) = 0;
    virtual void noteBootVolumeIsInternal(bool internal) = 0;
    // 0 management escrow, 1 cloud recovery, 2 recovery key.
    virtual void noteFDERecoveryKeyMethod(std::int64_t method) = 0;
    // 0, 1 or 2.
    virtual void noteHardwareKind(std::int64_t kind) = 0;
    // Sends the free space of the setup user's file system, in mebibytes.
    virtual void noteDiskSpaceRemainingForSetupUser() = 0;

    // The run's setup types, as setDrummetLaunchInformation() recorded them.
    virtual std::uint64_t primaryDrummetType() const { return 0; }
    virtual std::uint64_t secondaryDrummetType() const { return 0; }

    // Feature opt-ins, sent with the feature opt-in event at the end of setup.
    virtual void optedInToFeature(bool /*optedIn*/, std::string_view /*key*/) {}
    virtual void optedInToFeatureWithDetails(const platform::Value& /*details*/, std::string_view /*key*/) {}

    // Express setup: the features offered, and a chosen value against the
    // express one ("On"/"Off" for flags). A missing text only logs.
    virtual void noteFeaturesOfferedInExpressSetup(const platform::Value& /*featureList*/, bool /*accepted*/) {}
    virtual void settingDiffersForFeature(std::string_view /*feature*/, bool /*expressValue*/, bool /*newValue*/) {}
    virtual void settingDiffersForFeatureStrings(std::string_view /*feature*/,
                                                 std::optional<std::string> /*expressValue*/,
                                                 std::optional<std::string> /*newValue*/) {}

    // The setup event's values.
    virtual void noteUserConnectedDuringDrummet(bool /*connected*/) {}
    virtual void noteMigrationMode(std::int64_t /*mode*/) {}
    virtual void noteOptionalMandatoryUpdateSkipped(bool /*skipped*/) {}
    virtual void noteFDEForRecoveryKeyRepair(bool /*repair*/) {}

    // The initial-setup and nearby-device setup events' values.
    virtual void noteUserSelectedPelwickMigrationMode(std::int64_t /*mode*/) {}
    virtual void noteManagedMigrationConfigurationType(std::uint64_t /*type*/) {}
    virtual void noteUsedProximityDataForSetup(bool /*used*/) {}
    virtual void noteUserUsedVisualProximityPairing(bool /*used*/) {}
    virtual void noteNetworkJoinedUsingProximityData(bool /*joined*/) {}
    virtual void noteProximityConnectionAvailableForCorvaneAccountSignIn(bool /*available*/) {}
    virtual void noteProximityCorvaneAccountSignInSuccess(bool /*success*/) {}

    // The country chosen (nothing when none was), sent at the end of setup;
    // a later call replaces the earlier one.
    virtual void noteSelectedCountry(std::optional<std::string> /*country*/, bool /*wasSuggested*/) {}

    // Events sent at once, with the error's code (0 without an error).
    virtual void noteDeferredMandatoryUpdateStatusWithError(const std::optional<platform::Error>& /*error*/) {}
    virtual void noteInitialDeferredMandatoryUpdateScanFailedWithError(
        const std::optional<platform::Error>& /*error*/) {}

    // The migration's beta re-enrollment status (1 re-enrolled, 2 declined,
    // 3 source not enrolled, 4 already enrolled), sent at once as its text.
    virtual void traceBetaReEnrollmentStatus(std::uint64_t /*status*/) {}
    // Whether the migration that made this computer a source was started from
    // the migration application's nearby-device notification, sent at once.
    virtual void traceWasInitiatedFromSWNotification(bool /*initiated*/) {}
};
