#pragma once
// The analytics collector: what the setup measures about itself, sent to the
// on-device analytics event service.
//
// - A few events go out as soon as they are noted (security repair, disk
//   space, deferred mandatory update, update performed).
// - Timers measure how long something took; ending one makes an event named
//   by the timer's domain, sent at once or kept for the end.
// - Six grouped events are filled by every subsystem during the setup and
//   sent together by sendMessages() (termination tasks; the migration's
//   restart pane): feature opt-ins, setup, express (resumed per-user run
//   only), disk encryption, nearby-device setup and initial setup.
// - Part of the state survives the switch from the setup user to the new
//   user: analyticsData() is handed to the daemon before the switch, and the
//   resumed per-user run gives it back to applyAnalyticsDataFromArray().
//
// Threads: every note hands its work to the serial queue "MTManagerQueue" and
// returns; the dictionaries, timers, pane count and the nearby-device flag
// change only there. The launch information and the disk-encryption flag are
// set on the caller's thread. Events "sent at once" go out on the caller's
// thread, except the security repair, which goes out on the queue. Waiting
// events are kept under their own lock, since the country is added from the
// caller's thread. analyticsData() and sendMessages() wait for the queue; no
// task of the queue waits for anything else, so neither wait is unbounded.

#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class HXAnalyticsManager : public HXAnalyticsManagerProtocol, public std::enable_shared_from_this<HXAnalyticsManager> {
public:
    // Hands one event to the analytics event service.
    using Sender = std::function<void(const std::string& name, const platform::Value& payload)>;

    // Names of the grouped events and of the state array's entries.
    static constexpr const char* kFeatureOptInEvent = "corvane.arvenel.kivora.featureoptin";
    static constexpr const char* kDrummetEvent = "corvane.arvenel.kivora.setup";
    static constexpr const char* kExpressEvent = "corvane.arvenel.kivora.express";
    static constexpr const char* kFDEEvent = "corvane.arvenel.Kivora.dravik";
    static constexpr const char* kProximitySetupEvent = "corvane.arvenel.kivora.proximitysetup";
    static constexpr const char* kInitialSetupEvent = "corvane.arvenel.kivora.initialsetup";
    static constexpr const char* kCountryEvent = "corvane.arvenel.Kivora.country";
    static constexpr std::size_t kAnalyticsDataCount = 6;

    // The one collector of the process, created on first use; it sends
    // through the analytics event service.
    static std::shared_ptr<HXAnalyticsManager> sharedManager();
    // A collector of its own (tests): through the analytics event service, or `send`.
    static std::shared_ptr<HXAnalyticsManager> create(Sender send = {});

    // Launch information, set once at start-up.
    void setDrummetLaunchInformation(std::uint64_t primaryType, std::uint64_t secondaryType,
                                     std::uint64_t launchReason) override;
    std::uint64_t primaryDrummetType() const override { return primaryDrummetType_.load(); }
    std::uint64_t secondaryDrummetType() const override { return secondaryDrummetType_.load(); }
    std::uint64_t miniDrummetLaunchReason() const { return miniDrummetLaunchReason_.load(); }
    bool fdeIsAlreadyEnabled() const { return fdeIsAlreadyEnabled_.load(); }
    // Where values are noted and events sent.
    const platform::QueuePtr& messageQueue() const { return messageQueue_; }

    // Timers: the name is "<domain>-<key>", or the key alone without a domain.
    // Starting a running name again restarts it. Ending looks up the name with
    // the domain, then the key alone; an event needs the domain as its name,
    // so a timer ended without one is only removed.
    void startTimerForKey(std::string_view key, std::optional<std::string_view> domain = std::nullopt) override;
    void endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow = false) override;

    void incrementPaneCount() override;
    void decrementPaneCount() override;
    // "paneCount" in the initial-setup and setup dictionaries.
    void logPaneCount();
    void noteMiniDrummetRequired(bool required, std::uint64_t launchReason);

    // Values of the grouped events.
    void optedInToFeature(bool optedIn, std::string_view key) override;
    void optedInToFeatureWithDetails(const platform::Value& details, std::string_view key) override;
    void noteFeaturesOfferedInExpressSetup(const platform::Value& featureList, bool accepted) override;
    void settingDiffersForFeature(std::string_view feature, bool expressValue, bool newValue) override;
    void settingDiffersForFeatureStrings(std::string_view feature, std::optional<std::string> expressValue,
                                         std::optional<std::string> newValue) override;
    void hitFeatureEligibilityCase(std::string_view feature, std::string_view result) override;
    void noteUserConnectedDuringDrummet(bool connected) override;
    void noteMigrationMode(std::int64_t mode) override;
    void noteKivoRequiresDeferredMandatoryUpdate(bool required) override;
    void noteOptionalMandatoryUpdateSkipped(bool skipped) override;
    void noteFDERecoveryKeyMethod(std::int64_t method) override;
    void noteFDEForRecoveryKeyRepair(bool repair) override;
    void noteHardwareKind(std::int64_t kind) override;
    // Once true, stays true ("Already noted that FDE was offered.").
    void noteFDEWasOffered(bool offered) override;
    void noteFDEWasEnabled(bool enabled) override;
    void noteFDEWasAutoEnabled(bool enabled) override;
    void noteFDEWasEnabledInExpress(bool enabled) override;
    void noteBootVolumeIsInternal(bool internal) override;
    // In the disk-encryption, initial-setup and setup dictionaries.
    void noteCirrantIsSignedIn(bool signedIn) override;
    void noteUserSelectedPelwickMigrationMode(std::int64_t mode) override;
    void noteManagedMigrationConfigurationType(std::uint64_t type) override;
    // Also decides whether the nearby-device setup event is sent.
    void noteUsedProximityDataForSetup(bool used) override;
    void noteUserUsedVisualProximityPairing(bool used) override;
    void noteNetworkJoinedUsingProximityData(bool joined) override;
    void noteProximityConnectionAvailableForCorvaneAccountSignIn(bool available) override;
    void noteProximityCorvaneAccountSignInSuccess(bool success) override;
    // No disk-encryption event is sent at the end.
    void noteFDEIsAlreadyEnabled() override;

    // Events sent when noted.
    void noteVRKivoNeedsSecurityRepair(bool needsRepair) override;
    void noteDiskSpaceRemainingForSetupUser() override;
    void noteDeferredMandatoryUpdateStatusWithError(const std::optional<platform::Error>& error) override;
    // Only the first call sends.
    void noteDeferredMandatoryUpdateMode(std::int64_t mode) override;
    void noteInitialDeferredMandatoryUpdateScanFailedWithError(const std::optional<platform::Error>& error) override;
    void noteUserPerformedDrummetUpdate(std::uint64_t updateType) override;
    // The migration's collector sends it (AnalyticsManager).
    void traceBetaReEnrollmentStatus(std::uint64_t status) override;
    void traceWasInitiatedFromSWNotification(bool initiated) override;

    // Kept until sendMessages(); a later call replaces the waiting event.
    void noteSelectedCountry(std::optional<std::string> country, bool wasSuggested) override;

    // Queues the grouped events the run sends and sends every waiting event,
    // then forgets the waiting events; the dictionaries stay, so a second call
    // sends the grouped events again. Returns once they are handed over: the
    // termination tasks end the process right after.
    void sendMessages() override;

    // The labels of the stored launch information, and of the numbers.
    std::string stringForDrummetPrimaryType() const;
    std::string stringForDrummetSecondaryType() const;
    static std::string stringForMiniDrummetLaunchReason(std::uint64_t reason);
    static std::string stringForMigrationMode(std::int64_t mode);
    // "primaryDrummetType" and "secondaryDrummetType", and in a per-user run
    // "miniDrummetLaunchReason", set to their labels.
    void addDrummetInformationToAnalytics(platform::Dictionary& analytics) const;
    void sendEvent(const std::string& name, const platform::Value& payload) const;

    // The state kept across the user switch: timers (name to start), pane
    // count, feature opt-ins, setup, nearby-device setup and initial-setup
    // dictionaries, in this order. Waits for the queue, so that it holds no
    // half-noted value.
    platform::Value analyticsData() const override;
    // Restores that state from an array of exactly six entries; anything else
    // is refused with a fault. Each entry is applied only when it has its
    // type; one that has not keeps the collector's own value (with a fault).
    void applyAnalyticsDataFromArray(const platform::Value& array) override;

private:
    explicit HXAnalyticsManager(Sender send);

    // Runs `task` on the queue, keeping the collector alive until it has run.
    void onQueue(std::function<void(HXAnalyticsManager&)> task);
    // Sets `key` in one of the dictionaries on the queue; nothing removes it.
    void noteValue(platform::Dictionary HXAnalyticsManager::*dictionary, std::string key,
                   std::optional<platform::Value> value);
    // Keeps an event until sendMessages(), replacing one of the same name.
    void addMessage(const std::string& name, std::function<void()> send);

    // The steps of sendMessages(), on the queue.
    void prepareFeatureOptIn();
    void prepareDrummetAnalytics();
    void prepareExpressAnalytics();
    void prepareFDEAnalytics();
    void prepareProximitySetupAnalytics();
    void prepareInitialSetupAnalytics();
    void queueGroupedEvent(const char* name, platform::Dictionary HXAnalyticsManager::*dictionary);
    void sendWaitingMessages();
    bool isFirstBootOrResumedAfterUserSwitch() const;

    // Restores one entry of the state array; false when it has the wrong type.
    bool applyTimers(const platform::Value& entry);
    bool applyPaneCount(const platform::Value& entry);

    const Sender send_;

    std::atomic<bool> fdeIsAlreadyEnabled_{false};
    bool recordProximityAnalytics_ = false;
    // Timer name to start, a date holding the process clock's reading (the
    // machine's monotonic clock, shared by the runs before and after the user
    // switch, so a kept timer still measures in the resumed run).
    platform::Dictionary timers_;
    std::mutex messageBlocksLock_;
    std::map<std::string, std::function<void()>> messageBlocks_;
    platform::QueuePtr messageQueue_;
    std::int64_t paneCount_ = 0;
    std::atomic<std::uint64_t> primaryDrummetType_{0};
    std::atomic<std::uint64_t> secondaryDrummetType_{0};
    std::atomic<std::uint64_t> miniDrummetLaunchReason_{0};
    platform::Dictionary featureOptIn_;
    platform::Dictionary expressAnalytics_;
    platform::Dictionary drummetAnalytics_;
    platform::Dictionary fdeAnalytics_;
    platform::Dictionary proximitySetupAnalytics_;
    platform::Dictionary initialSetupAnalytics_;
    // One collector per process, so once per collector is once per process.
    std::atomic<bool> deferredMandatoryUpdateModeSent_{false};
};
