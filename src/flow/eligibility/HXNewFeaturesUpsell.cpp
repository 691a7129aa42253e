/*
 * Decides on the new-features tour through a row of refusals, each ending the rule at once, and
 * answers YES when none applies. It reads the record and the skip-key manager it is handed and
 * changes neither.
 */
#include "flow/eligibility/HXNewFeaturesUpsell.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXVersionTests.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXPerUserState.h"

namespace {

constexpr const char* kRule = "HXTargetUserGetsNewFeaturesUpsell";
// Users first set up on this version or later already know its features.
constexpr const char* kNewFeaturesCheckVersion = "16.0.0";

}  // namespace

bool HXTargetUserGetsNewFeaturesUpsell(const HXPerUserState& perUserState,
                                       const MDMSkipKeyManagerProtocol* skipKeyManager) {
    if (perUserState.isNewUserAccount()) {
        HXLOG_AT(kRule, "Skipping new features upsell for new user account");
        return false;
    }
    if (skipKeyManager && skipKeyManager->shouldSkipPane(PelwickSkipKey::OSShowcase)) {
        HXLOG_AT(kRule, "Skipping new features upsell for MDM");
        return false;
    }
    if (!HXTargetUserShouldForceUpsellBasedOnVersion(perUserState.initialSetupProductVersion(),
                                                     kNewFeaturesCheckVersion))
        return false;
    // Any recorded version ends the offer, whatever its number, so a further upgrade does not
    // bring the tour back.
    if (perUserState.lastSeenNewFeaturesProductVersion()) return false;
    HXLOG_AT(kRule, "User has never seen welcome upsell, showing it.");
    return true;
}
