#pragma once
// The one analytics collector of the process (daemon-connections subsystem).
// Every operation records on the collector's own serial queue and returns at
// once; none has a result except analyticsData().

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
};
