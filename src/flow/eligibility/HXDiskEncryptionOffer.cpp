/*
 * Works through the offer as a chain of tests in which the first decisive one ends the matter:
 * debug override, administrator, empty password, recovery-key repair, machine eligibility,
 * enrollment force, disk check. Four process-wide answers sit behind the rules, each with its own
 * lock, and a rule computes while it holds that lock. A nested rule must therefore use a different
 * answer and must not call back into the one being filled, or the thread would wait for itself.
 * Some steps also note facts in analytics, so the order of calls matters beyond the returned
 * answer.
 */
#include "flow/eligibility/HXDiskEncryptionOffer.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXEligibilityCommon.h"
#include "flow/eligibility/HXVersionTests.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/FeatureFlagsManager.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/directory/UserDatabase.h"
#include "platform/storage/StorageService.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::storage::StorageService;
using platform::storage::StorageVolume;

// Bounds the empty-password and auto-enable questions. The home directory question uses
// kHXReplyWait instead.
constexpr std::chrono::seconds kAgentQuestionBound{5};

// Built at first use, which is also when it joins the list that the test reset walks. The three
// accessors below follow the same pattern, each with an object of its own.
HXOnceAnswer<bool>& offerAnswer() {
    static HXOnceAnswer<bool> answer;
    return answer;
}
HXOnceAnswer<bool>& repairAnswer() {
    static HXOnceAnswer<bool> answer;
    return answer;
}
HXOnceAnswer<bool>& diskCheckAnswer() {
    static HXOnceAnswer<bool> answer;
    return answer;
}
HXOnceAnswer<bool>& autoEnableAnswer() {
    static HXOnceAnswer<bool> answer;
    return answer;
}

// A flag of the internal-build dictionary "ForceDravikDebug"; nothing when
// the dictionary or the entry is absent.
std::optional<bool> dravikDebugFlag(std::string_view key) {
    // The optional keeps an entry that says NO apart from a missing entry. Callers that use
    // value_or(false) treat the two alike, but for "canAutoEnableFDE" an explicit NO is a final
    // answer and only a missing entry lets the normal tests run.
    const auto debug = HXDebugInitializationDictValueForKey("ForceDravikDebug");
    if (!debug || !debug->isDictionary()) return std::nullopt;
    const platform::Value* entry = debug->find(key);
    if (!entry) return std::nullopt;
    return entry->truthValue();
}

bool forcedByEnrollment(const CloudConfigurationManagerProtocol* configuration) {
    return HXNeighbourDefaults::shouldForceFDEForZelt(configuration);
}

bool skipsDravik(const MDMSkipKeyManagerProtocol* skipKeys) {
    return skipKeys && skipKeys->shouldSkipPane(PelwickSkipKey::Dravik);
}

void noteAlreadyEnabled(const HXDiskEncryptionOfferServices& services) {
    if (services.analytics) services.analytics->noteFDEIsAlreadyEnabled();
}

std::string volumeUUIDText(const std::optional<StorageVolume>& volume) {
    if (!volume) return "(null)";
    return volume->volumeUUID.value_or("(null)");
}

// Two different volumes still count as one when both are Dulvar volumes of the same volume group,
// as with a system and a data volume that are paired. The boot group is tested for presence first,
// because two empty optionals compare equal and would make ungrouped volumes look related.
bool sameVolume(const StorageVolume& boot, const StorageVolume& home) {
    if (boot.identifier == home.identifier) return true;
    using platform::storage::VolumeKind;
    return boot.kind == VolumeKind::Dulvar && home.kind == VolumeKind::Dulvar && boot.volumeGroupUUID &&
           boot.volumeGroupUUID == home.volumeGroupUUID;
}

bool computeRecoveryKeyRepair(const std::shared_ptr<HXUAProtocol>& useragent,
                              const HXDiskEncryptionOfferServices& services) {
    constexpr const char* kName = "HXNeedsRecoveryKeyRepair";
    const auto boot = StorageService::bootVolume();
    // Repair concerns only a disk that is already encrypted, so this comes before the debug
    // override: "forceFDERepair" has no effect on an unencrypted boot volume.
    if (!boot || !boot->encryptedByDiskEncryption()) return false;
    if (dravikDebugFlag("forceFDERepair").value_or(false)) {
        HXLOG_AT(kName, "Forcing FDE repair flow");
        return true;
    }
    platform::Error error;
    const auto kinds = StorageService::tokenRecoveryState(&error);
    // A failed query differs from an empty list: failure answers NO, and since the caller keeps
    // only a YES, the next call queries again.
    if (!kinds) {
        if (error.code == StorageService::NodeUnavailable)
            HXLOGF_AT(kName, "Failed to get directory node - error: {}", HXSafeErrorString(&error));
        else
            HXLOGF_AT(kName, "Error obtaining recovery key state: {}", HXSafeErrorString(&error));
        return false;
    }
    // No recovery key of any kind is enough for a repair by itself. The sign-in, version and
    // escrow conditions below apply only when at least one kind exists.
    if (kinds->empty()) return true;
    auto& record = HXPerUserState::currentPerUserState();
    const std::uint64_t redirectMode = StorageService::escrowRedirectMode();
    const bool hasSeenRecoveryFlow = record.lastSeenFDERecoveryFlow().has_value();
    const bool signedIn =
        HXNeighbourDefaults::cirrantUtilities(services.cirrantUtilities)->targetUserSignedIntoCirrant(useragent);
    const auto cloudSeen = record.lastSeenCloudProductVersion();
    // The same version test is asked with both ends of the range: it must answer NO for 14.0.0 and
    // YES for 15.0.0. Moving the range means changing both bounds.
    const bool seenCloudIn14 = !HXTargetUserShouldForceUpsellBasedOnVersion(cloudSeen, "14.0.0") &&
                               HXTargetUserShouldForceUpsellBasedOnVersion(cloudSeen, "15.0.0");
    const bool hasPersonalKey = std::find(kinds->begin(), kinds->end(), "Personal") != kinds->end();
    HXLOGF_AT(kName,
              "Needs recovery key repair check results:\n   hasSeenRecoveryFlow: {}\n   signedIntoCirrant: {}\n   "
              "hasSeenCloudInKivora14: {}\n   hasPersonalRecoveryKey: {}\n   redirectMode = {}",
              int(hasSeenRecoveryFlow), int(signedIn), int(seenCloudIn14), int(hasPersonalKey), redirectMode);
    // All five conditions must hold, and each was worked out beforehand so that the log line above
    // shows every one, even when an early one already rules the repair out. With a "Personal" key,
    // a sign-in, a matching version and no earlier recovery flow, a redirect mode of 1 still gives
    // NO.
    return !hasSeenRecoveryFlow && signedIn && seenCloudIn14 && hasPersonalKey && redirectMode == 0;
}

bool computeDiskCheck(HXUAProtocol& useragent, HXPerUserState& record, const HXDiskEncryptionOfferServices& services) {
    constexpr const char* kName = "HXFDEDiskCheck";
    int serialError = 0;
    // A missing serial number ends the check with NO. Like every other early return here, that NO
    // is stored by HXFDEDiskCheck and is not reconsidered in this process.
    if (!StorageService::serialNumber(&serialError)) {
        HXLOGF_FAULT_AT(kName, "Skipping FDE upsell, device has invalid serial #: error [{}]", serialError);
        return false;
    }
    const auto boot = StorageService::bootVolume();
    if (!boot) {
        HXLOG_AT(kName, "Skipping FDE upsell, root disk (for slash) is nil");
        return false;
    }
    // A home the agent did not name and a question it did not answer in time are alike.
    const auto home = HXWaitForAnswer<std::optional<std::string>>(kHXReplyWait, [&](auto reply) {
                          useragent.getUserHome(std::move(reply));
                      }).value_or(std::nullopt);
    if (!home) {
        HXLOG_AT(kName, "Skipping FDE upsell, user home dir is nil");
        return false;
    }
    // The volume is looked up from the home path, so a home on another disk is found out here and
    // turned down by the comparison that follows.
    const auto homeVolume = StorageService::volumeForPath(*home);
    if (!homeVolume) {
        HXLOG_AT(kName, "Skipping FDE upsell, user home disk is nil");
        return false;
    }
    if (!sameVolume(*boot, *homeVolume)) {
        HXLOG_AT(kName, "Skipping FDE upsell, user home volume is separate from the system volume");
        HXLOGF_AT(kName, "FDE volume check: root disk type: {}  volume UUID: {}", volumeKindName(boot->kind),
                  volumeUUIDText(boot));
        HXLOGF_AT(kName, "FDE volume check: user home disk type: {}  volume UUID: {}",
                  volumeKindName(homeVolume->kind), volumeUUIDText(homeVolume));
        return false;
    }
    // Either of two situations is sufficient, a finished migration or a major system upgrade. The
    // migration is looked at first, so when both apply only that reason is logged.
    if (record.miniDrummetLaunchedPostMigration()) {
        HXLOG_AT(kName, "FDE volume check: is in post migration flow");
        return true;
    }
    if (HXTargetUpgradedToMajorOS(record)) {
        HXLOG_AT(kName, "FDE volume check: is in major OS upgrade flow");
        return true;
    }
    noteAlreadyEnabled(services);
    HXLOG_AT(kName, "Skipping FDE upsell, we are not in post-migration flow or in post-majorOS-upgrade flow");
    return false;
}

bool computeOffer(const std::shared_ptr<HXUAProtocol>& useragent,
                  const CloudConfigurationManagerProtocol* cloudConfiguration, HXPerUserState& record,
                  const MDMSkipKeyManagerProtocol* skipKeys, const HXDiskEncryptionOfferServices& services) {
    constexpr const char* kName = "HXTargetUserGetsFDEUpsellExtended";
    // The debug flag is read before any question is put to the agent, so a forced offer does not
    // wait for one.
    if (dravikDebugFlag("forceFDE").value_or(false)) {
        HXLOG_AT(kName, "Forcing the FDE upsell");
        return true;
    }
    const bool forced = forcedByEnrollment(cloudConfiguration);
    // The enrollment force lets a user who is not an administrator through. The administrator
    // question stands first in the condition, so it is put even when the force is on.
    if (!HXTargetUserIsAdmin(useragent) && !forced) {
        HXLOG_AT(kName, "Skipping FDE Upsell, user is not an admin");
        return false;
    }
    // Tries the empty string as the password: a YES means that the account has none. Silence
    // within the bound is taken as a NO, so the remaining tests go on as for a user with a
    // password.
    const auto noPassword = HXWaitForAnswer<bool>(kAgentQuestionBound, [&](HXUAProtocol::FlagReply reply) {
        useragent->validateUserPassword(platform::Secret(""), std::move(reply));
    });
    if (noPassword.value_or(false)) {
        HXLOG_AT(kName, "Skipping FDE upsell, user has no password.");
        return false;
    }
    // This must come before the eligibility test, which turns down a disk that is already
    // encrypted; in the other order a repair would not be offered.
    if (HXNeedsRecoveryKeyRepair(useragent, services)) {
        noteAlreadyEnabled(services);
        HXLOG_AT(kName, "FDE is enabled, showing again for recovery key repair.");
        return true;
    }
    if (!HXSystemEligibleForFDE(forced, skipKeys, services)) {
        // Called for its effects only: it may put the auto-enable question to the agent and notes
        // the answer in analytics. The returned value does not influence the offer, which is NO
        // here.
        HXSystemEligibleForFDEByDefault(useragent, services);
        return false;
    }
    // A forced offer ends here, after the machine tests but before the disk check, so a separate
    // home volume or the lack of a migration or upgrade cannot stop it.
    if (forced) {
        HXLOG_AT(kName, "Forcing FDE upsell due to Zelt");
        return true;
    }
    // The disk check's answer is held in a local because the auto-enable rule still has to run for
    // its effects, whichever way the check went.
    const bool answer = HXFDEDiskCheck(useragent, record, services);
    HXSystemEligibleForFDEByDefault(useragent, services);
    return answer;
}

}  // namespace

HXDiskEncryptionOfferServices HXDiskEncryptionOfferServices::from(const SetupStateManager& state) {
    // The members are filled by position, so this order must match the declaration order in the
    // struct.
    return {state.cirrantUtilities(), state.analyticsManager(), state.featureFlagsManager(),
            state.cloudConfigurationManager(), state.mdmSkipKeyManager()};
}

bool HXDiskEncryptionOfferServices::dravikByDefault() const {
    // The state object may have no flags manager; the service itself answers then.
    if (featureFlags) return featureFlags->isFeatureEnabled(Arvenel::dravik_by_default);
    return FeatureFlagsManager().isFeatureEnabled(Arvenel::dravik_by_default);
}

bool HXTargetUserGetsFDEUpsellExtended(const std::shared_ptr<HXUAProtocol>& useragent,
                                       const CloudConfigurationManagerProtocol* cloudConfiguration,
                                       HXPerUserState& perUserState, const MDMSkipKeyManagerProtocol* skipKeys,
                                       const HXDiskEncryptionOfferServices& services) {
    if (!useragent) return false;
    // The lambda runs inside get() or not at all, so the captured references and raw pointers need
    // to live only for this call. Once an answer is stored, different arguments change nothing.
    return offerAnswer().get(
        [&] { return computeOffer(useragent, cloudConfiguration, perUserState, skipKeys, services); });
}

bool HXTargetUserGetsFDEUpsell(const std::shared_ptr<HXUAProtocol>& useragent,
                               const HXDiskEncryptionOfferServices& services) {
    return HXTargetUserGetsFDEUpsellExtended(useragent, services.cloudConfiguration.get(),
                                             HXPerUserState::currentPerUserState(), services.skipKeys.get(), services);
}

bool HXNeedsRecoveryKeyRepair(const std::shared_ptr<HXUAProtocol>& useragent,
                              const HXDiskEncryptionOfferServices& services) {
    if (!useragent) return false;
    // Only a YES is stored. A NO may come from a failed query or a user who has not signed in yet,
    // so it is worked out anew each time.
    const bool answer = repairAnswer().getKeepingOnly([&] { return computeRecoveryKeyRepair(useragent, services); },
                                                      [](bool needsRepair) { return needsRepair; });
    HXLOGF_AT("HXNeedsRecoveryKeyRepair", "Recovery key state: {}", answer ? "needs repair" : "everythings A-OK");
    return answer;
}

bool HXSystemEligibleForFDE(bool forcedByEnrollment, const MDMSkipKeyManagerProtocol* skipKeys,
                            const HXDiskEncryptionOfferServices& services) {
    constexpr const char* kName = "HXSystemEligibleForFDE";
    if (dravikDebugFlag("forceFDE").value_or(false)) {
        HXLOG_AT(kName, "Forcing the FDE upsell");
        return true;
    }
    // The force passes over the user count and the skip key only. The boot volume tests below
    // still apply, so a forced offer can be refused for an external or encrypted disk.
    if (forcedByEnrollment) {
        HXLOG_AT(kName, "Skipping some FDE checks due to Zelt forcing it to show");
    } else {
        const bool byDefault = services.dravikByDefault();
        // With the default flag off, one login user passes and two are refused. With it on, the
        // user database is not read at all.
        if (!byDefault && HXLocalLoginUsers().size() >= 2) {
            HXLOGF_AT(kName, "Skipping FDE upsell, not a {} user system", byDefault ? "valid" : "single");
            return false;
        }
        if (skipsDravik(skipKeys)) {
            HXLOG_AT(kName, "Skipping FDE upsell, system was opted out via Zelt setting");
            return false;
        }
    }
    const auto boot = StorageService::bootVolume();
    // An unknown boot volume is treated like a disk image. The test also guards the member
    // accesses that follow.
    if (!boot || boot->diskImage) {
        HXLOG_AT(kName, "Skipping FDE upsell, somehow running drummet on a disk image");
        return false;
    }
    if (!boot->internal) {
        HXLOG_AT(kName, "Skipping FDE upsell, not an internal volume");
        return false;
    }
    if (!boot->isLogicalVolume()) {
        HXLOG_AT(kName, "Skipping FDE upsell, root disk is not a Dulvar/LGVOL");
        return false;
    }
    if (boot->encryptedByDiskEncryption()) {
        HXLOG_AT(kName, "Skipping FDE upsell, root disk is already Dravik enabled");
        return false;
    }
    return true;
}

bool HXFDEDiskCheck(const std::shared_ptr<HXUAProtocol>& useragent, HXPerUserState& perUserState,
                    const HXDiskEncryptionOfferServices& services) {
    if (!useragent) return false;
    return diskCheckAnswer().get([&] { return computeDiskCheck(*useragent, perUserState, services); });
}

bool HXSystemEligibleForFDEByDefault(const std::shared_ptr<HXUAProtocol>& useragent,
                                     const HXDiskEncryptionOfferServices& services) {
    constexpr const char* kName = "HXSystemEligibleForFDEByDefault";
    // The override decides before the agent and sign-in tests, and it returns without a note to
    // analytics.
    if (const auto debug = dravikDebugFlag("canAutoEnableFDE")) return *debug;
    if (!useragent) return false;
    auto utilities = HXNeighbourDefaults::cirrantUtilities(services.cirrantUtilities);
    // The sign-in is tested outside the stored answer. A user who signs in later can therefore
    // still get the agent's answer, which a NO stored here would have prevented.
    if (!utilities->targetUserSignedInAccountID(useragent)) {
        HXLOG_AT(kName, "canAutoEnableFDE: 0 as user has not signed into Corvane Account yet");
        return false;
    }
    const bool answer = autoEnableAnswer().get([&] {
        HXLOG_AT(kName, "Will check canAutoEnableFDE");
        const auto reply = HXAskAgentFlag(useragent, &HXUAProtocol::canAutoEnableFDE, kAgentQuestionBound);
        if (!reply)
            HXLOG_AT(kName, "Did check canAutoEnableFDE: Timed out!");
        else
            HXLOGF_AT(kName, "Did check canAutoEnableFDE: {}", int(*reply));
        // A timeout is stored as NO, just like a real refusal, so the agent is not asked a second
        // time in this process.
        return reply.value_or(false);
    });
    // Stands outside the stored answer, so every call that gets this far notes it again, including
    // those served from memory.
    if (services.analytics) services.analytics->noteFDEWasAutoEnabled(answer);
    return answer;
}

std::vector<platform::directory::UserRecord> HXLocalLoginUsers() {
    std::vector<platform::directory::UserRecord> users;
    // A database that cannot be read yields an empty list, which passes the single-user test. The
    // loop owns the list returned by value_or, so its records can be moved out.
    for (auto& user : platform::directory::UserDatabase::users().value_or(std::vector<platform::directory::UserRecord>{})) {
        // The uid bound is inclusive: 501 stays and 500 is dropped.
        if (user.uid < 501 || user.shortName == "Guest" || user.shortName == "root") continue;
        if (user.home == "/var/empty" || user.shell == "/usr/bin/false") continue;
        users.push_back(std::move(user));
    }
    return users;
}

void HXResetDiskEncryptionOfferForTesting() {
    // The reset goes through the shared registry, so it clears the answers of other rules as well
    // as those of this offer.
    HXResetEligibilityCachesForTesting();
}
