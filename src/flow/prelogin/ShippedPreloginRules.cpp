/*
 * Builds the table of rules and stamps by filling each entry with a small lambda that forwards to
 * the free function of the same name. No lambda captures anything, so the table holds no state
 * object, and each call works on the arguments its caller hands in. The lambdas mostly adapt
 * argument forms: some functions want the state by pointer, some want a service object taken from
 * the state, and the two that take a skip-key manager go through a helper that turns a plain
 * pointer into a shared one.
 */
#include "flow/prelogin/ShippedPreloginRules.h"

#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/eligibility/HXStorageServicesRules.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

namespace {

// The tasks hold the skip-key manager by plain pointer; the rules take a
// shared one. The state object's own is used when it is the same; any other
// is lent without being owned.
std::shared_ptr<MDMSkipKeyManagerProtocol> shared(SetupStateManager& state, MDMSkipKeyManagerProtocol* skipKeys) {
    auto own = state.mdmSkipKeyManager();
    // Returning the state's own pointer shares ownership, so the manager outlives the rule call
    // even if the state drops its reference meanwhile.
    if (own.get() == skipKeys) return own;
    // An aliasing pointer with an empty owner has use count 0 and never deletes its target, so the
    // caller must keep the manager alive while a rule uses it.
    return std::shared_ptr<MDMSkipKeyManagerProtocol>(std::shared_ptr<MDMSkipKeyManagerProtocol>(), skipKeys);
}

}  // namespace

PreloginRules shippedPreloginRules() {
    using Agent = PreloginRules::Agent;
    PreloginRules rules;
    rules.HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes =
        [](SetupStateManager& state, MDMSkipKeyManagerProtocol* skipKeys) {
            return HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(state, shared(state, skipKeys));
        };
    rules.HXTargetUserRequiresTempra = [](SetupStateManager& state, const Agent& agent) {
        return HXTargetUserRequiresTempra(state, agent);
    };
    rules.HXTargetUserGetsMurrinUpsell = [](SetupStateManager& state, const Agent& agent, bool perUserRun,
                                            MDMSkipKeyManagerProtocol* skipKeys) {
        return HXTargetUserGetsMurrinUpsell(&state, agent, perUserRun, shared(state, skipKeys));
    };
    rules.HXTargetUserGetsCirrantDiagnosticsUpsell = [](SetupStateManager& state, const Agent& agent) {
        return HXTargetUserGetsCirrantDiagnosticsUpsell(state, agent);
    };
    rules.HXTargetUserGetsCirrantDriveUpsell = [](SetupStateManager& state, const Agent& agent) {
        return HXTargetUserGetsCirrantDriveUpsell(&state, agent, state.cirrantUtilities());
    };
    rules.HXTargetUserShouldBeOfferedCorvanePay = [](const Agent& agent) {
        return HXTargetUserShouldBeOfferedCorvanePay(agent);
    };
    rules.HXTargetUserGetsTempraUpsell = [](SetupStateManager& state, const Agent& agent) {
        return HXTargetUserGetsTempraUpsell(state, agent);
    };
    rules.HXTargetUserGetsFDEUpsell = [](SetupStateManager& state, const Agent& agent) {
        // The services are built from the state at the time of the call, not when the table is
        // filled.
        return HXTargetUserGetsFDEUpsell(agent, HXDiskEncryptionOfferServices::from(state));
    };
    rules.HXFDEDiskCheck = [](SetupStateManager& state, const Agent& agent, HXPerUserState& record) {
        return HXFDEDiskCheck(agent, record, HXDiskEncryptionOfferServices::from(state));
    };
    rules.HXStampSawCirrantSetup = [] { HXStampSawCirrantSetup(); };
    rules.HXStampPreLoginTasksPerformed = [] { HXStampPreLoginTasksPerformed(); };
    return rules;
}
