// The events of the collector: those sent when they are noted, and the end of
// the setup, when the grouped events and every waiting event go out.

#include "app/panes/HXLogManager.h"
#include "daemons/AnalyticsManager.h"
#include "daemons/HXAnalyticsManager.h"
#include "daemons/HXAnalyticsManagerLabels.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <filesystem>
#include <limits>
#include <system_error>

using platform::Dictionary;
using platform::Value;

namespace {

// Both numbers have to agree with the tables of HXAnalyticsManagerLabels: primary type 0 has no
// entry there and so reads as "Pelwick", and secondary type 9 is the ninth entry,
// "ResumePostUserSessionChange".
constexpr std::uint64_t kPrimaryTypePelwick = 0;
constexpr std::uint64_t kSecondaryTypeResumePostUserSessionChange = 9;
constexpr const char* kSetupUserVolume = "/var/setup";

// Success is sent as 0, so a reader of the event tells failure by a code other than 0.
std::int64_t codeOf(const std::optional<platform::Error>& error) { return error ? error->code : 0; }

}  // namespace

// MARK: - Sent when noted

void HXAnalyticsManager::noteVRKivoNeedsSecurityRepair(bool needsRepair) {
    // The flag is copied into the block, so the block needs nothing of this call's stack however
    // late the queue runs it.
    onQueue([needsRepair](HXAnalyticsManager& self) {
        self.sendEvent("corvane.arvenel.Kivora.security_repair", Value::dictionary({{"repair_needed", needsRepair}}));
    });
}

void HXAnalyticsManager::noteDiskSpaceRemainingForSetupUser() {
    std::error_code error;
    // The overload with an error code reports a missing path through `error` instead of throwing.
    const auto space = std::filesystem::space(platform::fs::underRoot(kSetupUserVolume), error);
    if (error) {
        // A machine without the setup user's folder has nothing to measure.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return;
        const platform::Error failure(platform::fs::kErrorDomain, error.value(),
                                      Value::dictionary({{platform::kErrorLocalizedDescriptionKey, error.message()}}));
        HXLOGF_AT("-[HXAnalyticsManager noteDiskSpaceRemainingForSetupUser]", "Error checking disk space: {}",
                  HXLogManager::sharedManager().safeErrorFromError(&failure));
        return;
    }
    // std::filesystem::space sets a figure it cannot determine to the largest value of the type,
    // which would otherwise go out as an enormous size.
    if (space.available == std::numeric_limits<std::uintmax_t>::max()) {
        HXLOG_FAULT_AT("-[HXAnalyticsManager noteDiskSpaceRemainingForSetupUser]",
                       "The file system attributes lack the free size");
        return;
    }
    // `available` is what an unprivileged process may use, which can be less than what is free.
    // Dividing twice by 1024 in floating point keeps the fraction: 5368709120 bytes become 5120.0.
    const double mebibytes = static_cast<double>(space.available) / 1024.0 / 1024.0;
    sendEvent("corvane.arvenel.Kivora.setup_user_remaining", Value::dictionary({{"mb_size", mebibytes}}));
}

void HXAnalyticsManager::noteDeferredMandatoryUpdateStatusWithError(const std::optional<platform::Error>& error) {
    sendEvent("corvane.arvenel.Kivora.deferredMandatoryUpdateCompletion",
              Value::dictionary({{"deferredMandatoryUpdateCompletionError", codeOf(error)}}));
}

void HXAnalyticsManager::noteDeferredMandatoryUpdateMode(std::int64_t mode) {
    // exchange sets the flag and returns its old value in one step, so of several calls at once
    // just one gets past. The flag is set before the text is looked up, so an unknown mode such as
    // 5 uses up the send too, with an empty payload.
    if (deferredMandatoryUpdateModeSent_.exchange(true)) return;
    Value payload = Value::dictionary();
    if (auto label = HXAnalyticsManagerLabels::deferredMandatoryUpdateMode(mode))
        payload["deferredMandatoryUpdateMode"] = Value(*label);
    sendEvent("corvane.arvenel.Kivora.deferredMandatoryUpdateMode", payload);
}

void HXAnalyticsManager::noteInitialDeferredMandatoryUpdateScanFailedWithError(
    const std::optional<platform::Error>& error) {
    sendEvent("corvane.arvenel.Kivora.initialDeferredMandatoryUpdateScanFailed",
              Value::dictionary({{"initialDeferredMandatoryUpdateScanFailed", codeOf(error)}}));
}

// The two setup types are in the payload in any case, but updateTypePerformed is there only for 0
// to 6. An update type of 7 sends the event with the setup types alone.
void HXAnalyticsManager::noteUserPerformedDrummetUpdate(std::uint64_t updateType) {
    Value payload = Value::dictionary({{"primaryDrummetType", stringForDrummetPrimaryType()},
                                       {"secondaryDrummetType", stringForDrummetSecondaryType()}});
    if (auto label = HXAnalyticsManagerLabels::updateType(updateType)) payload["updateTypePerformed"] = Value(*label);
    sendEvent("corvane.arvenel.Kivora.updateTypePerformed", payload);
}

// MARK: - Sent at the end

void HXAnalyticsManager::traceBetaReEnrollmentStatus(std::uint64_t status) {
    // Passed straight on, without this collector's queue or its waiting events.
    AnalyticsManager::sharedManager().traceBetaReEnrollmentStatus(status);
}

void HXAnalyticsManager::traceWasInitiatedFromSWNotification(bool initiated) {
    AnalyticsManager::sharedManager().traceWasInitiatedFromSWNotification(initiated);
}

// The payload is built now and kept in the block, so the event carries the choice as it was at
// this call. The grouped events differ: they read their dictionary when they are sent.
void HXAnalyticsManager::noteSelectedCountry(std::optional<std::string> country, bool wasSuggested) {
    Value payload = Value::dictionary({{"suggested", wasSuggested}});
    if (country) payload["country"] = Value(std::move(*country));
    // The collector holds its waiting blocks, so a strong pointer in one of them would form a
    // cycle that keeps the collector alive until they are cleared.
    std::weak_ptr<HXAnalyticsManager> weakSelf = weak_from_this();
    addMessage(kCountryEvent, [weakSelf, payload = std::move(payload)] {
        if (auto self = weakSelf.lock()) self->sendEvent(kCountryEvent, payload);
    });
}

void HXAnalyticsManager::sendMessages() {
    logPaneCount();
    // Waits: the termination tasks end the process right after, and events
    // still on the queue then would be lost.
    messageQueue_->sync([self = shared_from_this()] {
        // The prepare steps fill the dictionaries and add their events to the waiting ones, so
        // sending has to come last. A grouped event reads its dictionary only then, which is how
        // expressPaneShown, written by the express step, reaches the initial setup event.
        self->prepareFeatureOptIn();
        self->prepareDrummetAnalytics();
        self->prepareExpressAnalytics();
        self->prepareFDEAnalytics();
        self->prepareProximitySetupAnalytics();
        self->prepareInitialSetupAnalytics();
        self->sendWaitingMessages();
    });
}

// Decides whether the proximity and initial setup events go out at all. The two types are loaded
// one after the other, not as one snapshot.
bool HXAnalyticsManager::isFirstBootOrResumedAfterUserSwitch() const {
    return primaryDrummetType_.load() == kPrimaryTypePelwick ||
           secondaryDrummetType_.load() == kSecondaryTypeResumePostUserSessionChange;
}

// Takes a pointer to the member instead of a dictionary, so that the block finds the current
// contents when it runs. `name` is kept as a bare pointer and must outlive the wait, so pass a
// constant.
void HXAnalyticsManager::queueGroupedEvent(const char* name, Dictionary HXAnalyticsManager::*dictionary) {
    std::weak_ptr<HXAnalyticsManager> weakSelf = weak_from_this();
    // Sends what the dictionary holds when the waiting events go out.
    addMessage(name, [weakSelf, name, dictionary] {
        if (auto self = weakSelf.lock()) self->sendEvent(name, Value((*self).*dictionary));
    });
}

void HXAnalyticsManager::prepareFeatureOptIn() {
    addDrummetInformationToAnalytics(featureOptIn_);
    queueGroupedEvent(kFeatureOptInEvent, &HXAnalyticsManager::featureOptIn_);
}

void HXAnalyticsManager::prepareDrummetAnalytics() {
    addDrummetInformationToAnalytics(drummetAnalytics_);
    queueGroupedEvent(kDrummetEvent, &HXAnalyticsManager::drummetAnalytics_);
}

void HXAnalyticsManager::prepareExpressAnalytics() {
    if (secondaryDrummetType_.load() != kSecondaryTypeResumePostUserSessionChange) return;
    // try_emplace keeps a value noted earlier and adds false only when there is none, so the key
    // is present either way. The insertion below goes into another dictionary and leaves this
    // reference alone.
    const Value& paneShown = expressAnalytics_.try_emplace("paneShown", Value(false)).first->second;
    initialSetupAnalytics_.insert_or_assign("expressPaneShown", paneShown);
    queueGroupedEvent(kExpressEvent, &HXAnalyticsManager::expressAnalytics_);
}

void HXAnalyticsManager::prepareFDEAnalytics() {
    // Whatever was noted in fdeAnalytics_ stays unsent in this case.
    if (fdeIsAlreadyEnabled_.load()) {
        HXLOG_AT("-[HXAnalyticsManager prepareFDEAnalytics]", "Not logging dravik analytics, it is already enabled.");
        return;
    }
    addDrummetInformationToAnalytics(fdeAnalytics_);
    queueGroupedEvent(kFDEEvent, &HXAnalyticsManager::fdeAnalytics_);
}

void HXAnalyticsManager::prepareProximitySetupAnalytics() {
    if (!recordProximityAnalytics_ || !isFirstBootOrResumedAfterUserSwitch()) return;
    queueGroupedEvent(kProximitySetupEvent, &HXAnalyticsManager::proximitySetupAnalytics_);
}

void HXAnalyticsManager::prepareInitialSetupAnalytics() {
    if (!isFirstBootOrResumedAfterUserSwitch()) return;
    queueGroupedEvent(kInitialSetupEvent, &HXAnalyticsManager::initialSetupAnalytics_);
}

void HXAnalyticsManager::sendWaitingMessages() {
    // The lock is held through the whole loop, so nothing a block calls should wait for
    // messageBlocksLock_. The blocks made above call only sendEvent.
    std::lock_guard lock(messageBlocksLock_);
    for (const auto& [name, send] : messageBlocks_) {
        HXLOGF_AT("-[HXAnalyticsManager sendMessages]_block_invoke", "sending analytics message for key: {}", name);
        send();
    }
    // Without this, a second sendMessages would send the country event again; the grouped events
    // are prepared anew by each call.
    messageBlocks_.clear();
}
