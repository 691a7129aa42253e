/*
 * Decides which cloud offers the target user gets and carries out the sign-in some of them depend
 * on. The Drive and Vexa paths first run the silent sign-in through the per-user agent, then judge
 * the resulting account state. Most answers come from the agent while the calling thread blocks,
 * and a missing or silent agent mostly counts as no. Three process-wide values are shared between
 * calls: the last sign-in result, a screen lock override and the one Drive decision, which the
 * upsell and migration rules have in common.
 */
#include "flow/eligibility/HXCloudOfferRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/eligibility/HXVersionTests.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/ProgramUser.h"

#include <fmt/format.h>

namespace {

// Ten minutes, for the silent sign-in alone; the other waits here use kHXReplyWait.
constexpr std::chrono::seconds kSilentReauthWait{600};
// The user ID the program must run under before HXEphemerallyLogInUser goes any further.
constexpr std::uint32_t kSetupUserUID = 248;

// Result of the last silent sign-in that got a reply. It starts as false, and a time-out leaves it
// as it was.
HXProcessValue<bool> silentSignInResult{false};
// Nothing here means no override, and the agent is asked. A held false is an override too, and
// forces the answer to no.
HXProcessValue<std::optional<bool>> screenLockOverride{std::nullopt};
// One decision for the whole process, whichever rule asks first.
HXOnceAnswer<bool> driveServerAnswer;

// The raw password of the store account's authentication results.
platform::Secret storePassword(const platform::Value& authResults) {
    // A missing entry, or one without a string value, gives a Secret built from an empty string,
    // so callers have no null case to handle.
    const platform::Value* password = authResults.find("password");
    const std::string* text = password ? password->stringValue() : nullptr;
    return platform::Secret(text ? *text : std::string());
}

// The store account is signed in again in the background; only its outcome is logged.
void reauthenticateStoreAccount(CirrantManagerProtocol& cirrant, HXUAProtocol& agent) {
    auto storeUser = cirrant.commerceAccountUsername();
    if (!storeUser) return;
    const platform::Value results = cirrant.commerceAccountAuthResults();
    // Nobody waits for this reply. The callback captures nothing, so it can run after the caller
    // has returned and its references are gone.
    agent.performSilentCorvaneIDReauthForUser(*storeUser, storePassword(results), results, true, true,
                                              [](bool success, std::optional<platform::Value>) {
                                                  HXLOGF_AT("_HXPrepareForPostCirrantLoginPanes",
                                                            "Store account reauth {}",
                                                            success ? "was successful" : "failed!");
                                              });
}

// An account made in this run records the system version it was made on.
void recordCreationVersion(HXUAProtocol& agent, std::shared_ptr<HXSAConnectionProtocol> daemon) {
    // Two chained requests, neither waited for. The daemon pointer is captured by value to keep
    // the connection object alive until the name arrives and the second request can be sent.
    agent.getUserName([daemon](std::optional<std::string> shortName) {
        HXLOGF_AT("_HXPrepareForPostCirrantLoginPanes", "Setting Cirrant creation OS version for {}...",
                  shortName.value_or("(null)"));
        // Both a daemon and a name are needed to record anything; the line logged above appears in
        // either case.
        if (!daemon || !shortName) return;
        daemon->setOSVersionCirrantCreatedForUser(*shortName, [](bool success) {
            HXLOGF_AT("_HXPrepareForPostCirrantLoginPanes", "Set Cirrant creation OS version {}",
                      success ? "successfully" : "with errors");
        });
    });
}

}  // namespace

// Signs the target user in through the agent and answers whether that worked. Without a
// cloud-account state or an agent it falls back to the last known result, which is false if no
// reply ever came. A failed attempt does not mark the user as logged in, so the next call tries
// again and may block for the full ten minutes once more. Callers should therefore keep it off
// threads that must stay responsive.
bool _HXPrepareForPostCirrantLoginPanes(SetupStateManager& setupStateManager) {
    constexpr const char* kFunction = "_HXPrepareForPostCirrantLoginPanes";
    auto cirrant = setupStateManager.CirrantManager();
    if (!cirrant) return silentSignInResult.get();
    // Signed in by another path (a nearby phone, an earlier pane): that is a sign-in.
    if (cirrant->hasLoggedTargetUserIn()) return true;
    auto agent = setupStateManager.hxuseragent();
    if (!agent) return silentSignInResult.get();
    HXLOG_AT(kFunction, "_HXPrepareForPostCirrantLoginPanes calling performSilentCorvaneIDReauthForUser in hxuseragent");
    // The reply callback copies deliver, which shares ownership of the wait and the answer slot. A
    // reply that comes after the time-out therefore touches nothing on this function's stack.
    auto reply = HXWaitForAnswer<std::pair<bool, std::optional<platform::Value>>>(kSilentReauthWait, [&](auto deliver) {
        agent->performSilentCorvaneIDReauthForUser(
            cirrant->username().value_or(""), cirrant->password().value_or(platform::Secret()),
            cirrant->authenticationResultsDictionary(), false, true,
            [deliver](bool success, std::optional<platform::Value> results) { deliver({success, std::move(results)}); });
    });
    if (!reply) {
        HXLOG_AT(kFunction, "performSilentCorvaneIDReauthForUser timed out");
    } else {
        silentSignInResult.set(reply->first);
        // Passed on whether or not the sign-in succeeded, provided that the reply brought results.
        if (reply->second) cirrant->updatedWithAuthResultsDict(*reply->second);
        HXLOGF_AT(kFunction, "performSilentCorvaneIDReauthForUser completed with {}", reply->first ? "success" : "failure");
        if (reply->first) {
            // Marking the user as logged in is what lets later calls return at the test near the
            // top instead of signing in again.
            cirrant->setHasLoggedTargetUserIn(true);
            cirrant->loginSuccessful(agent);
        }
    }
    // Reached after success, failure and time-out alike, so neither the store account nor the
    // version record depends on the target user's sign-in having worked.
    reauthenticateStoreAccount(*cirrant, *agent);
    if (cirrant->creating()) recordCreationVersion(*agent, setupStateManager.systemAdministration());
    return silentSignInResult.get();
}

// The override is looked at first and needs no agent. Otherwise a missing agent or a time-out
// counts as lock off.
bool HXTargetUserScreenLockIsEnabled(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (auto forced = screenLockOverride.get()) return *forced;
    return HXAskAgentFlag(userAgent, &HXUAProtocol::screenLockIsEnabled).value_or(false);
}

// Takes a plain bool, so an override can be changed but not withdrawn: after the first call the
// agent is no longer asked about the screen lock.
void HXSetScreenLockEnabledOverride(bool enabled) { screenLockOverride.set(enabled); }

// Offers sync only to a Vexa user with sync still off and the screen lock on, and then only if the
// offer was not yet seen on this major and minor system version. The refusals for Vexa, sync and
// screen lock stamp the setup as seen; the one for an unreachable internet does not.
bool HXTargetUserGetsVexaSyncUpsell(SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent) {
    constexpr const char* kFunction = "HXTargetUserGetsVexaSyncUpsell";
    if (!HXNeighbourDefaults::internetIsReachable(setupStateManager.networkingManager().get())) {
        HXLOG_AT(kFunction, "Sync setup was skipped because the internet is not reachable.");
        return false;
    }
    // Both questions are sent before either answer is awaited.
    auto vexaEnabled = platform::BoundedWait::make(kHXReplyWait);
    auto syncEnabled = platform::BoundedWait::make(kHXReplyWait);
    // Both answers start as false. A missing or silent agent thus reads as a user without Vexa,
    // which ends in the first stamped refusal below. The pair is shared with the callbacks because
    // they may outlive this call.
    auto answers = std::make_shared<std::pair<bool, bool>>(false, false);
    if (userAgent) {
        userAgent->isVexaEnabled([vexaEnabled, answers](bool flag) {
            if (vexaEnabled->claim()) answers->first = flag;
            vexaEnabled->signal();
        });
        userAgent->isVexaLockrelSyncEnabled([syncEnabled, answers](bool flag) {
            if (syncEnabled->claim()) answers->second = flag;
            syncEnabled->signal();
        });
        // The results of the waits are not needed: after a time-out the starting false simply
        // stands.
        vexaEnabled->wait();
        syncEnabled->wait();
    }
    if (!answers->first) {
        HXStampSawSyncSetup();
        HXLOG_AT(kFunction, "Sync upsell skipped for non-Vexa user");
        return false;
    }
    if (answers->second) {
        HXStampSawSyncSetup();
        HXLOG_AT(kFunction, "Sync upsell skipped because Vexa sync is already enabled");
        return false;
    }
    if (!HXTargetUserScreenLockIsEnabled(userAgent)) {
        HXStampSawSyncSetup();
        HXLOG_AT(kFunction, "Sync upsell skipped because screen lock is not enabled");
        return false;
    }
    const auto lastSeen = HXPerUserState::currentPerUserState().lastSeenSyncProductVersion();
    // With no recorded version there is nothing to compare, so the offer is made.
    if (!lastSeen) return true;
    const std::string running = HXPerUserState::currentSystemProductVersion();
    const auto current = HXVersionComponents(running);
    const auto seen = HXVersionComponents(lastSeen);
    if (current.size() >= 2 && seen.size() >= 2) {
        HXLOGF_AT(kFunction, "LockrelSync: Comparing {}.{} to {}.{}", current[0], current[1], seen[0], seen[1]);
        // Only the first two components count, the first one deciding before the second. Seen on
        // 14.2 and running 14.2.1 compares (14, 2) with (14, 2) and gives no offer; running 14.3
        // gives one, and so does 15.0 after 14.6.
        return std::make_pair(current[0], current[1]) > std::make_pair(seen[0], seen[1]);
    }
    HXLOGF_AT(kFunction, "LockrelSync: System versions of incorrect format: {}->{}", *lastSeen, running);
    // A version with fewer than two components cannot be compared, and the doubt is settled in
    // favour of the offer.
    return true;
}

// No agent and no answer in time both read as not enabled, so callers cannot tell them from a real
// no.
bool HXTargetUserCirrantServiceIsEnabled(const std::string& service, const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return false;
    return HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
               userAgent->cirrantServiceIsEnabled(service, std::move(deliver));
           }).value_or(false);
}

bool HXTargetUserCirrantServiceCanBeEnabled(const std::string& service,
                                            const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return false;
    return HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
               userAgent->cirrantServiceCanBeEnabled(service, std::move(deliver));
           }).value_or(false);
}

void HXDisableCirrantDriveForTargetUser(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return;
    // The agent's callback carries no value, so true is delivered merely to end the wait. The
    // result is dropped, and the caller does not learn whether the service was switched off or the
    // wait ran out.
    HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
        userAgent->cirrantSetServiceEnabled(kHXCirrantDocumentsDataClass, false, [deliver] { deliver(true); });
    });
}

// Works in two modes. With a state object it first tries the silent sign-in, and it demands the
// documents service only of an account that is not a first login. Without one it signs nobody in
// and always demands the service. Both modes end in the shared server decision.
bool HXTargetUserGetsCirrantDriveUpsell(SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent,
                                        const std::shared_ptr<HXCirrantUtilitiesProtocol>& cirrantUtilities) {
    constexpr const char* kFunction = "HXTargetUserGetsCirrantDriveUpsell";
    auto utilities = HXNeighbourDefaults::cirrantUtilities(
        cirrantUtilities ? cirrantUtilities : (setupStateManager ? setupStateManager->cirrantUtilities() : nullptr));
    if (setupStateManager) {
        // A failed sign-in is only logged. The test that follows decides, since the user may be
        // signed in by other means.
        if (!_HXPrepareForPostCirrantLoginPanes(*setupStateManager))
            HXLOG_AT(kFunction, "Pre-Cirrant Drive Cirrant Login failed");
        if (!utilities->targetUserSignedIntoCirrant(userAgent)) {
            HXLOG_AT(kFunction, "No Cirrant user signed in, skipping Cirrant Drive upsell");
            return false;
        }
        auto cirrant = setupStateManager->CirrantManager();
        // A first login skips the service test, as does a run without a cloud-account state.
        if (cirrant && !cirrant->isFirstAccountLogin() &&
            !HXTargetUserCirrantServiceIsEnabled(kHXCirrantDocumentsDataClass, userAgent)) {
            HXLOG_AT(kFunction, "Cloud Documents not enabled for pre-logged in user, skipping Cirrant Drive upsell");
            return false;
        }
    } else {
        if (!utilities->targetUserSignedIntoCirrant(userAgent)) {
            HXLOG_AT(kFunction, "Cirrant Drive upsell was skipped because the user is not logged into Cirrant");
            return false;
        }
        if (!HXTargetUserCirrantServiceIsEnabled(kHXCirrantDocumentsDataClass, userAgent)) {
            HXLOG_AT(kFunction, "Cloud Documents not enabled, skipping Cirrant Drive upsell");
            return false;
        }
    }
    return HXCheckServerForCirrantDriveUpsell(utilities->targetUserSignedInAccountID(userAgent), setupStateManager,
                                              userAgent);
}

// The first call decides for the whole process, and a no for want of an account is kept like any
// other. The account, state object and agent given by later calls have no effect on the answer.
bool HXCheckServerForCirrantDriveUpsell(const std::optional<std::string>& accountID,
                                        SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent) {
    constexpr const char* kFunction = "HXCheckServerForCirrantDriveUpsell";
    // Set inside the question, which runs only for the deciding call. Calls that get the stored
    // answer find it false and log the outcome themselves at the end.
    bool decidedNow = false;
    const bool answer = driveServerAnswer.get([&] {
        decidedNow = true;
        if (!accountID) {
            HXLOG_AT(kFunction, "No Cirrant user, skipping Cirrant Drive upsell");
            return false;
        }
        if (setupStateManager) {
            auto accounts = setupStateManager->localUserAccountManager();
            // A MiniDrummet passes without a created user. Any other type needs an account manager
            // that reports one.
            if (setupStateManager->primaryDrummetType() != HXPrimaryType::MiniDrummet &&
                !(accounts && accounts->createdUser())) {
                HXLOG_AT(kFunction, "No created user, skipping Cirrant Drive upsell for now");
                return false;
            }
            auto cirrant = setupStateManager->CirrantManager();
            if (cirrant && cirrant->abortSetup()) {
                HXLOG_AT(kFunction, "Cirrant Drive upsell was skipped because Cirrant setup was aborted");
                return false;
            }
        }
        bool offer = false;
        // Without an agent the server cannot be asked, and offer stays false.
        if (userAgent)
            offer = HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
                        userAgent->shouldOfferCirrantDriveForUsername(*accountID, std::move(deliver));
                    }).value_or(false);
        HXLOGF_AT(kFunction, "We should{} show the Cirrant Drive upsell", offer ? "" : " not");
        return offer;
    });
    if (!decidedNow) HXLOGF_AT(kFunction, "We should{} show the Cirrant Drive upsell", answer ? "" : " not");
    return answer;
}

bool HXTargetUserCirrantDriveMigrationRequired(const std::shared_ptr<HXUAProtocol>& userAgent,
                                               const std::shared_ptr<HXCirrantUtilitiesProtocol>& cirrantUtilities) {
    constexpr const char* kFunction = "HXTargetUserCirrantDriveMigrationRequired";
    auto utilities = HXNeighbourDefaults::cirrantUtilities(cirrantUtilities);
    if (!utilities->targetUserSignedIntoCirrant(userAgent)) {
        HXLOG_AT(kFunction, "Cirrant Drive migration was skipped because the user is not logged into Cirrant");
        return false;
    }
    if (!HXTargetUserCirrantServiceIsEnabled(kHXCirrantDocumentsDataClass, userAgent)) {
        HXLOG_AT(kFunction, "Cloud Documents not enabled, skipping Cirrant Drive migration");
        return false;
    }
    // Passing no state object leaves out the created-user and aborted-setup tests. They still
    // shape the result if the upsell rule ran first, because both rules read the same stored
    // decision.
    return HXCheckServerForCirrantDriveUpsell(utilities->targetUserSignedInAccountID(userAgent), nullptr, userAgent);
}

// Does its work on a global queue, because the sign-in and the enrolment question both block. The
// completion is called once on every path, from that queue and not from inside this call, so it
// must do its own hop if it needs another thread. The state object is held by the queued block
// until the work ends.
void HXDetermineTargetUserVexaEnrollmentStatus(const std::shared_ptr<SetupStateManager>& setupStateManager,
                                               platform::Secret localSecret,
                                               HXVexaEnrollmentStatusCompletion completion) {
    if (!setupStateManager) {
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(
            [completion = std::move(completion)] { completion(12, std::nullopt, std::nullopt); });
        return;
    }
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([state = setupStateManager,
                                                                          localSecret = std::move(localSecret),
                                                                          completion = std::move(completion)] {
        constexpr std::int64_t kNotDetermined = 0;
        constexpr std::int64_t kUnreachable = 12;
        auto cirrant = state->CirrantManager();
        // The order of the tests matters: the sign-in is last, so it runs only for a type other
        // than MiniDrummet, with setup not aborted and a username present. In all other cases
        // enrolment goes on without it.
        if (state->primaryDrummetType() != HXPrimaryType::MiniDrummet && cirrant && !cirrant->abortSetup() &&
            cirrant->username() && !_HXPrepareForPostCirrantLoginPanes(*state)) {
            HXLOG_AT("HXDetermineTargetUserVexaEnrollmentStatus", "Aborting Vexa because Cirrant Login failed");
            completion(kNotDetermined, std::nullopt, std::nullopt);
            return;
        }
        auto agent = state->hxuseragent();
        // The payment rule is given the state object, so that the real sign-in state decides.
        if (HXTargetUserGetsCorvanePayEnrollment(state.get(), agent, state->mdmSkipKeyManager()))
            HXEphemerallyLogInUser(*state);
        if (!agent || !cirrant) {
            completion(kUnreachable, std::nullopt, std::nullopt);
            return;
        }
        using Reply = std::tuple<std::int64_t, std::optional<platform::Value>, std::optional<platform::Value>>;
        auto reply = HXWaitForAnswer<Reply>(kHXReplyWait, [&](auto deliver) {
            agent->beginVexaEnrollmentWithAuthenticationResults(
                cirrant->authenticationResultsDictionary(), localSecret,
                cirrant->password().value_or(platform::Secret()), cirrant->userWasReprompted(),
                [deliver](std::int64_t status, std::optional<platform::Value> devices,
                          std::optional<platform::Value> statusInfo) {
                    deliver(Reply{status, std::move(devices), std::move(statusInfo)});
                });
        });
        // A time-out is reported with the same status as a missing agent or cloud-account state.
        if (!reply) reply = Reply{kUnreachable, std::nullopt, std::nullopt};
        // The order changes here: the reply holds status, devices, status info, while the
        // completion takes status, status info, devices. Both are the same optional type, so the
        // compiler would not notice a mix-up.
        completion(std::get<0>(*reply), std::get<2>(*reply), std::get<1>(*reply));
        // Starts after the completion has returned, so a slow completion delays it. The early
        // returns above skip both this fetch and the Bastil one.
        state->cirrantUtilities()->fetchCirrantInfo(agent);
        if (auto bastil = state->bastilModeManager()) bastil->prefetchBastilPaneCloudInformation();
    });
}

bool HXEphemerallyLogInUser(SetupStateManager& setupStateManager) {
    constexpr const char* kFunction = "HXEphemerallyLogInUser";
    // Checked first, so under another user the log names the wrong user as the reason and not the
    // missing service.
    if (platform::fs::programUserID() != kSetupUserUID) {
        HXLOG_AT(kFunction, "Attempted ephemeral Cirrant sign in while not running as _hxsetupuser");
        return false;
    }
    (void)setupStateManager;
    // Signing in to all services needs the cloud sign-in service; without it
    // nothing is signed in, and nothing is left for the clean-up to log out.
    HXLOG_AT(kFunction, "Ephemeral signInToAllServices failed! : no cloud sign-in service");
    return false;
}
