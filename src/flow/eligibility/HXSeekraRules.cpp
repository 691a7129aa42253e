/*
 * Asks the system daemon whether Seekra is on and for which account, and builds two decisions on
 * the reply: whether to offer Seekra, and whether to show the Tetherlock notice. Both go through
 * HXFetchSeekraState, which also hands the account name to the Cirrant manager. The notice relies
 * on that side effect when it compares accounts. Nothing is cached here, so each fetch asks the
 * daemon again.
 */
#include "flow/eligibility/HXSeekraRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXActivationIsSupported.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCommon.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"

namespace {

// The default values, disabled and without an account, also stand for a missing daemon or reply.
struct SeekraState {
    bool enabled = false;
    std::optional<std::string> accountName;
};

// Blocks for up to kHXReplyWait. Callers cannot tell a daemon that did not answer from one that
// reported Seekra off.
SeekraState askDaemon(const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    if (!daemon) return {};
    return HXWaitForAnswer<SeekraState>(kHXReplyWait, [&](auto deliver) {
               daemon->seekraIsEnabled([deliver](bool enabled, std::optional<std::string> accountName) {
                   deliver(SeekraState{enabled, std::move(accountName)});
               });
           }).value_or(SeekraState{});
}

std::shared_ptr<HXSAConnectionProtocol> daemonOf(SetupStateManager* setupStateManager,
                                                 const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    // The state object's own connection wins; the argument is a fallback for when there is no
    // state object or it has no connection.
    if (setupStateManager && setupStateManager->systemAdministration()) return setupStateManager->systemAdministration();
    return daemon;
}

}  // namespace

std::optional<std::string> HXFetchSeekraState(SetupStateManager* setupStateManager,
                                              const std::shared_ptr<HXSAConnectionProtocol>& daemon, bool* enabled) {
    const SeekraState state = askDaemon(daemonOf(setupStateManager, daemon));
    if (setupStateManager)
        if (auto cirrant = setupStateManager->CirrantManager()) cirrant->setSeekraUsername(state.accountName);
    if (enabled) *enabled = state.enabled;
    return state.accountName;
}

// More than a query: it also refreshes the account name held by the Cirrant manager.
bool HXSeekraIsEnabled(SetupStateManager* setupStateManager, const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    bool enabled = false;
    HXFetchSeekraState(setupStateManager, daemon, &enabled);
    return enabled;
}

// The machine's state is asked first, so with Seekra already on the admin question is not put at
// all. A daemon that does not reply counts as off, which leaves the decision to the admin test.
bool HXTargetUserGetsSeekraUpsell(const std::shared_ptr<HXUAProtocol>& userAgent, SetupStateManager* setupStateManager,
                                  const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    constexpr const char* kFunction = "HXTargetUserGetsSeekraUpsell";
    if (HXSeekraIsEnabled(setupStateManager, daemon)) {
        HXLOG_AT(kFunction, "Skipping Seekra, it is already enabled on this machine");
        return false;
    }
    if (HXTargetUserIsAdmin(userAgent)) {
        HXLOG_AT(kFunction, "Should offer Seekra");
        return true;
    }
    HXLOG_AT(kFunction, "Skipping Seekra, user not an admin");
    return false;
}

bool HXShouldShowSeekraTetherlockNotice(SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent,
                                        const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    constexpr const char* kFunction = "HXShouldShowSeekraTetherlockNotice";
    constexpr const char* kSameAccount = "Not showing Seekra, Seekra username matches Cirrant username";
    if (!HXActivationIsSupported()) {
        HXLOG_AT(kFunction, "Skipping Tetherlock, not supported on this machine");
        return false;
    }
    // Must come before the account comparison below, because this call hands the manager the name
    // that is compared there.
    if (!HXSeekraIsEnabled(setupStateManager, daemon)) {
        HXLOG_AT(kFunction, "Skipping Tetherlock, Seekra not enabled on this machine");
        return false;
    }
    auto cirrant = setupStateManager ? setupStateManager->CirrantManager() : nullptr;
    // The user name is tested for presence first, since two empty optionals compare equal and
    // would pass for the same account.
    if (cirrant && !cirrant->abortSetup() && cirrant->username()) {
        if (cirrant->seekraUsername() == cirrant->username()) {
            HXLOG_AT(kFunction, kSameAccount);
            return false;
        }
        // A different account does not settle the answer yet; the Quimb and already-seen tests can
        // still refuse the notice.
        HXLOG_AT(kFunction, "Kivo is tetherlocked to another user");
    }
    if (cirrant && cirrant->isQuimb()) {
        HXLOG_AT(kFunction, "Skipping Tetherlock, account is Quimb");
        return false;
    }
    if (HXPerUserState::currentPerUserState().didSeeTetherlock()) {
        HXLOG_AT(kFunction, "Skipping Tetherlock, already seen for this user");
        return false;
    }
    if (!setupStateManager) {
        // Without a state object there is no cloud sign-in cache to ask: its default answers.
        const auto signedIn = HXNeighbourDefaults::cirrantUtilities(nullptr)->targetUserSignedInAccountID(userAgent);
        // Asked a second time because the earlier enabled test dropped the name, and without a
        // state object there is no manager to hold it.
        const auto locatingAccount = HXFetchSeekraState(nullptr, daemon);
        // As above, an absent sign-in must not match an absent Seekra account, hence the test of
        // signedIn before the comparison.
        if (signedIn && signedIn == locatingAccount) {
            HXLOG_AT(kFunction, kSameAccount);
            return false;
        }
    }
    return true;
}
