/*
 * Decides whether to offer cloud storage of the desktop and documents folders, in two stages. The
 * base rule checks sign-in, management, earlier showing, network and both services, and its answer
 * is kept for the process. The computed-sizes rule starts from that answer, waits for the storage
 * computations, and then compares the space needed with the space available, turning the offer
 * down where more storage is needed but could not be bought. A separate latch turns the second
 * rule to NO for good once it has refused or the user has aborted the cloud setup. Outcomes go to
 * analytics per feature through a small recorder.
 */
#include "flow/eligibility/HXStorageServicesRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/foundation/Secret.h"

#include <limits>

namespace {

// Feature names as analytics receives them. They are distinct from kHXCirrantDesktop and
// kHXCirrantDocuments, which are the ids used to ask the agent and to match service-info entries,
// so the two sets must not be swapped.
constexpr const char* kDesktopFeature = "cirrant_desktop";
constexpr const char* kDocumentsFeature = "cirrant_documents";

// Keeps the base rule's answer, which both the mini drummet rule and the computed-sizes rule
// reuse, so the reasons are recorded by one decision and not by every caller.
HXOnceAnswer<bool> storageServicesUpsell;
// Separate from the base answer, because this decision may have to wait for storage computations
// that the base rule doesn't need.
HXOnceAnswer<bool> computedSizesUpsell;
// One-way latch: it is set to true on a refusal or an abort and nothing here sets it back. It can
// overrule a YES already held in computedSizesUpsell.
HXProcessValue<bool> computedSizesSkipped{false};

// Sends eligibility results to analytics and drops them when there is no collector, so the rules
// can record without testing for one. It shares ownership of the collector, which therefore stays
// alive while a decision blocks.
class EligibilityRecorder {
public:
    explicit EligibilityRecorder(std::shared_ptr<HXAnalyticsManagerProtocol> analytics)
        : analytics_(std::move(analytics)) {}
    void record(const char* feature, const char* result) const {
        if (analytics_) analytics_->hitFeatureEligibilityCase(feature, result);
    }
    // For reasons that concern the account or the machine rather than one folder; the same text is
    // then filed under both features.
    void both(const char* result) const {
        record(kDesktopFeature, result);
        record(kDocumentsFeature, result);
    }

private:
    std::shared_ptr<HXAnalyticsManagerProtocol> analytics_;
};

// Asks the agent first whether the service can be turned on and then whether it already is, and
// files the first obstacle under `feature`. True means that it can be enabled and is still off;
// nothing is recorded then, because the caller has yet to combine the two services.
bool serviceEligible(const char* service, const char* feature, const std::shared_ptr<HXUAProtocol>& agent,
                     const EligibilityRecorder& recorder) {
    if (!HXTargetUserCirrantServiceCanBeEnabled(service, agent)) {
        recorder.record(feature, "Service can't be enabled");
        return false;
    }
    if (HXTargetUserCirrantServiceIsEnabled(service, agent)) {
        recorder.record(feature, "Service already enabled");
        return false;
    }
    return true;
}

// Runs the tests in order and stops at the first that fails, leaving the questions about the two
// services for last. The sign-in and management refusals are only logged, while the later ones are
// also recorded for analytics.
bool decideStorageServicesUpsell(SetupStateManager& state, const std::shared_ptr<HXUAProtocol>& agent,
                                 const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsCirrantStorageServicesUpsell";
    const EligibilityRecorder recorder(state.analyticsManager());
    // The debug flag wins over all the tests below, including sign-in and management. The
    // computed-sizes rule still applies its own tests on top of a forced YES.
    if (HXDebugFlag("ForceStorageServicesUpsell")) {
        HXLOG_AT(kFunction, "Forcing the Cirrant Storage Services upsell");
        return true;
    }
    if (!state.cirrantUtilities()->targetUserSignedIntoCirrant(agent)) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped because the user is not logged into Cirrant");
        return false;
    }
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::CirrantStorage)) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped because of Managed Prefs.");
        return false;
    }
    // A recorded version is enough, whichever it is: the versions are not compared, so an offer
    // seen under an older product version is not repeated here.
    if (HXPerUserState::currentPerUserState().lastSeenStorageServicesProductVersion()) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped because the user has already seen it.");
        recorder.both("Already has seen upsell");
        return false;
    }
    // Tested before the services are asked about, so an offline machine is recorded as unreachable
    // and not as having services that can't be enabled.
    if (!HXNeighbourDefaults::internetIsReachable(state.networkingManager().get())) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped because the internet is not reachable.");
        recorder.both("Internet not reachable");
        return false;
    }
    // Both services are asked before the answers are combined. Joining the calls with && would
    // skip the documents question whenever desktop fails, and its reason would be missing from
    // analytics and the log line.
    const bool desktop = serviceEligible(kHXCirrantDesktop, kDesktopFeature, agent, recorder);
    const bool documents = serviceEligible(kHXCirrantDocuments, kDocumentsFeature, agent, recorder);
    HXLOGF_AT(kFunction, "Eligible Cirrant storage services: Desktop {}, Documents {}", desktop ? "YES" : "NO",
              documents ? "YES" : "NO");
    if (desktop && documents) return true;
    HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, only upsell if Desktop and Documents can be enabled.");
    recorder.record(kDesktopFeature, "Documents couldn't be offered");
    recorder.record(kDocumentsFeature, "Desktop couldn't be offered");
    return false;
}

// A missing key reads as false, the same as a stored false.
bool entryFlag(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    return value && value->truthValue();
}

// Null when the key is missing or its value is not a string. The result is a pointer and not a
// copy, so use it only while `entry` is alive.
const std::string* entryText(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    return value ? value->stringValue() : nullptr;
}

// Finds the signed-in user among the family members by exact account name; the first match
// decides. With no user name, no member list or no match the answer is false, which means that the
// caller does not hold the offer back on this ground.
bool askToBuyEnabled(const CirrantManagerProtocol& cirrant) {
    const auto user = cirrant.username();
    const platform::Value members = cirrant.familyMembers();
    if (!user || !members.arrayValue()) return false;
    for (const platform::Value& member : *members.arrayValue()) {
        const std::string* name = entryText(member, "AccountName");
        if (name && *name == *user) return entryFlag(member, "AskToBuyEnabled");
    }
    return false;
}

// Without the cloud-account state no computation has completed.
bool decideComputedSizes(SetupStateManager& state, CirrantManagerProtocol* cirrantState,
                         const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager,
                         const EligibilityRecorder& recorder) {
    constexpr const char* kFunction = "HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes";
    // The base rule goes first because it is the cheaper one: a NO there avoids the wait for the
    // storage computations below.
    if (!HXTargetUserGetsCirrantStorageServicesUpsell(state, state.hxuseragent(), skipKeyManager)) return false;
    // Not redundant with the base rule: a forced upsell returns YES there before management is
    // consulted, and this test still lets management refuse.
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::CirrantStorage)) {
        HXLOG_AT(kFunction, "Skipping Cirrant storage services as specified by MDM");
        return false;
    }
    // Every waiter is released by the one signal that ends the computations.
    if (auto computed = cirrantState ? cirrantState->storageDeterminationSemaphore() : nullptr)
        computed->waitFor(kHXReplyWait);
    // Read only after the wait. Whether the wait ended by the signal or by the time limit is not
    // looked at; a result that is not an array is what shows that the computation did not finish.
    const platform::Value services = cirrantState ? cirrantState->storageBasedServicesInfo() : platform::Value();
    if (!services.arrayValue()) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, storage size computations have not yet completed.");
        recorder.both("Storage size computations did not complete in time");
        return false;
    }
    const platform::Value usage = cirrantState ? cirrantState->storageUsage() : platform::Value();
    if (!cirrantState || !usage.dictionaryValue()) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, storage usage computations have not yet completed.");
        recorder.both("Storage usage computations did not complete in time");
        return false;
    }
    // The test above has returned for a null state, so the dereference is valid from here on.
    const CirrantManagerProtocol& cirrant = *cirrantState;
    // An entry counts only when its offered flag is set, and the order of entries doesn't matter.
    // Entries for other services are ignored.
    bool documents = false, desktop = false;
    for (const platform::Value& entry : *services.arrayValue()) {
        if (!entryFlag(entry, "kHXCirrantStorageBasedServiceShouldBeOfferedKey")) continue;
        const std::string* service = entryText(entry, "kHXCirrantStorageBasedServiceKey");
        if (service && *service == kHXCirrantDocuments) documents = true;
        if (service && *service == kHXCirrantDesktop) desktop = true;
    }
    // The reason is filed under the service that could have been offered and names the one that
    // held it back. If only documents is available, documents gets "Desktop couldn't be offered";
    // if neither is, nothing is recorded.
    if (!(documents && desktop)) {
        HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, can't enable both Cirrant Documents and Desktop.");
        if (documents) recorder.record(kDocumentsFeature, "Desktop couldn't be offered");
        if (desktop) recorder.record(kDesktopFeature, "Documents couldn't be offered");
        return false;
    }
    const std::int64_t needed = HXTotalCirrantStorageServiceSize({kHXCirrantDesktop, kHXCirrantDocuments}, services);
    const platform::Value* available = usage.find("KHXTotalAvailableCloudStorage");
    // A missing or non-integer figure counts as no space, so any positive need then goes through
    // the upgrade tests below.
    const std::int64_t availableSpace = available ? available->integerValue().value_or(0) : 0;
    // Needing exactly what is available still fits. With 50 available, a need of 50 goes straight
    // to eligible, while a need of 60 has to pass each test in this block.
    if (needed > availableSpace) {
        // From here the offer depends on buying more storage, so each test looks for something
        // that rules a purchase out. The first one found is the one recorded, which makes their
        // order visible in analytics: a max-tier account without payment info is reported as max
        // tier.
        if (entryFlag(usage, "kHXIsMaxTier")) {
            HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, we would exceed the space available in the max tier.");
            recorder.both("Storage usage would exceed the max tier");
            return false;
        }
        if (cirrant.isQuimb()) {
            HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has a Quimb account.");
            recorder.both("Storage increase required and account is Quimb");
            return false;
        }
        if (!cirrant.hasPaymentInfo()) {
            HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has no current payment info set.");
            recorder.both("Storage increase required and account is has no payment info");
            return false;
        }
        if (askToBuyEnabled(cirrant)) {
            HXLOG_AT(kFunction, "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has ask to buy enabled.");
            recorder.both("Storage increase required and account has ask to buy enabled");
            return false;
        }
    }
    // Reached either because the space suffices or because nothing stands in the way of an
    // upgrade.
    recorder.record(kDesktopFeature, "Eligible");
    recorder.record(kDocumentsFeature, "Eligible");
    return true;
}

}  // namespace

// The lambda runs only when no answer is held yet, so the state, agent and skip keys passed by
// later calls have no influence on the result.
bool HXTargetUserGetsCirrantStorageServicesUpsell(SetupStateManager& setupStateManager,
                                                  const std::shared_ptr<HXUAProtocol>& userAgent,
                                                  const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    return storageServicesUpsell.get(
        [&] { return decideStorageServicesUpsell(setupStateManager, userAgent, skipKeyManager); });
}

bool HXTargetUserNeedsToRunMiniDrummetForCirrantStorageServiceUpsell(
    SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent,
    const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    // This is read on every call, outside the kept answer. Once a launch has been recorded the
    // result turns to NO, even if the base rule had decided YES earlier in the same process.
    if (HXPerUserState::currentPerUserState().lastLaunchedMiniDrummetForStorageServicesVersion()) {
        HXLOG_AT("HXTargetUserNeedsToRunMiniDrummetForCirrantStorageServiceUpsell",
                 "Not launching minidrummet for cirrant storage upsell, we have already tried to do so.");
        return false;
    }
    return HXTargetUserGetsCirrantStorageServicesUpsell(setupStateManager, userAgent, skipKeyManager);
}

// Combines a live abort test, the latch and the kept decision, in that order. `cirrant` may be
// null; the decision then finds no completed computations and refuses.
bool HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(
    SetupStateManager& setupStateManager, const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    const EligibilityRecorder recorder(setupStateManager.analyticsManager());
    auto cirrant = setupStateManager.CirrantManager();
    // Tested before the kept answer so that an abort after an earlier YES still takes effect.
    // Setting the latch makes the NO last even if the abort flag is later cleared.
    if (cirrant && cirrant->abortSetup()) {
        recorder.both("User aborted Cirrant setup");
        computedSizesSkipped.set(true);
        return false;
    }
    if (computedSizesSkipped.get()) return false;
    // The lambda borrows locals by reference and a raw pointer, while `cirrant` in this frame
    // keeps the cloud state alive throughout the wait.
    const bool eligible = computedSizesUpsell.get(
        [&] { return decideComputedSizes(setupStateManager, cirrant.get(), skipKeyManager, recorder); });
    if (!eligible) computedSizesSkipped.set(true);
    // The latch is read again because the decision may have blocked for a while, and another
    // thread may have seen an abort in the meantime.
    return eligible && !computedSizesSkipped.get();
}

// Adds up every entry that matches each listed service. A service named twice in `services` is
// counted twice, as are two entries for the same service. A `servicesInfo` that is not an array
// gives 0.
std::int64_t HXTotalCirrantStorageServiceSize(const std::vector<std::string>& services,
                                              const platform::Value& servicesInfo) {
    const platform::Array* entries = servicesInfo.arrayValue();
    if (!entries) return 0;
    std::int64_t total = 0;
    for (const std::string& service : services) {
        for (const platform::Value& entry : *entries) {
            const std::string* key = entryText(entry, "kHXCirrantStorageBasedServiceKey");
            if (!key || *key != service) continue;
            const platform::Value* size = entry.find("kHXCirrantStorageBasedServiceSize");
            const std::int64_t bytes = size ? std::max<std::int64_t>(0, size->integerValue().value_or(0)) : 0;
            // Compares before adding, since signed overflow is undefined. With `total` 10 below
            // the maximum, 20 more bytes exceed the remaining 10 and the sum stays at the maximum.
            // Neither operand is negative, so the subtraction itself can't overflow.
            total = bytes > std::numeric_limits<std::int64_t>::max() - total ? std::numeric_limits<std::int64_t>::max()
                                                                              : total + bytes;
        }
    }
    return total;
}
