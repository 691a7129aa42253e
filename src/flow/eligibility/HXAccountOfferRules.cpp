// The usage-limits offer and the cloud analytics consent offer.

#include "flow/eligibility/HXPerUserOfferRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"

namespace {

// Bound for each of the two Tempra questions. They are asked one after the other, so the rule can
// block for about ten seconds.
constexpr std::chrono::seconds kTempraQuestionWait{5};

// Answers kept for the whole process: the first get runs its question and stores the result, while
// stored() reads it without asking.
HXOnceAnswer<bool> tempraUpsell;
HXOnceAnswer<bool> tempraRequired;
// Holds the reverse of the offer: true means skipped, so its readers negate it.
HXOnceAnswer<bool> cirrantDiagnosticsSkipped;
HXOnceAnswer<bool> cirrantAnalyticsEnabled;

}  // namespace

// Past the agent test the offer is decided once. The debug flag wins over management, management
// over the seen mark, and with none of them the offer is made. Later calls get the same answer
// even if one of these inputs has changed since.
bool HXTargetUserGetsTempraUpsellExtended(SetupStateManager& setupStateManager,
                                          const std::shared_ptr<HXUAProtocol>& userAgent,
                                          HXPerUserState& perUserState,
                                          const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsTempraUpsellExtended";
    // Tested outside the stored answer, so a call without an agent answers no without fixing that
    // no for later calls that have one.
    if (!userAgent) {
        HXLOG_AT(kFunction, "Skipping tempra upsell check, no useragent");
        return false;
    }
    return tempraUpsell.get([&] {
        if (HXDebugFlag("ForceTempraUpsell")) {
            HXLOG_AT(kFunction, "Debug option set, showing Tempra upsell");
            return true;
        }
        if (HXManagementSkips(skipKeyManager, PelwickSkipKey::Tempra)) {
            HXLOG_AT(kFunction, "Skipping Tempra upsell as specified by MDM");
            return false;
        }
        if (perUserState.didSeeTempra()) {
            HXLOG_AT(kFunction, "Tempra was skipped because it was already seen.");
            return false;
        }
        // The requirement is only reported here, the offer is made either way. Working it out can
        // block on the agent.
        HXLOGF_AT(kFunction, "Tempra will {}",
                  HXTargetUserRequiresTempra(setupStateManager, userAgent) ? "be required" : "not be required");
        return true;
    });
}

bool HXTargetUserGetsTempraUpsell(SetupStateManager& setupStateManager,
                                  const std::shared_ptr<HXUAProtocol>& userAgent) {
    return HXTargetUserGetsTempraUpsellExtended(setupStateManager, userAgent, HXPerUserState::currentPerUserState(),
                                                setupStateManager.mdmSkipKeyManager());
}

// The agent passed in is not used; the questions go to the state object's own agent. Either a set
// restriction passcode or Tempra already being enabled makes it required.
bool HXTargetUserRequiresTempra(SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>&) {
    constexpr const char* kFunction = "HXTargetUserRequiresTempra";
    auto agent = setupStateManager.hxuseragent();
    // Without an agent only an earlier answer counts. Nothing is stored here, so a later call with
    // an agent can still ask.
    if (!agent) return tempraRequired.stored().value_or(false);
    return tempraRequired.get([&] {
        bool required = false;
        auto passcode = HXAskAgentFlag(agent, &HXUAProtocol::tempraRestrictionPasscodeSet, kTempraQuestionWait);
        if (!passcode) HXLOG_AT(kFunction, "Timed out getting Tempra restriction PIN setting");
        required = required || passcode.value_or(false);
        auto enabled = HXAskAgentFlag(agent, &HXUAProtocol::TempraAlreadyEnabled, kTempraQuestionWait);
        if (!enabled) HXLOG_AT(kFunction, "Timed out determining Tempra state");
        // If the passcode question times out and the second answers true, false || true makes
        // Tempra required. Two time-outs give false, and that is the answer kept.
        return required || enabled.value_or(false);
    });
}

// The debug flag comes before all other tests. Management, reachability and sign-in are tested
// afresh on each call, and only the outcome of the agent's two answers is stored. The per-user
// state has no say in this rule.
bool HXTargetUserGetsCirrantDiagnosticsUpsellExtended(SetupStateManager& setupStateManager,
                                                      const std::shared_ptr<HXUAProtocol>& userAgent,
                                                      HXPerUserState&,
                                                      const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsCirrantDiagnosticsUpsellExtended";
    if (HXDebugFlag("ForceCloudDiagnosticsUpsell")) {
        HXLOG_AT(kFunction, "Debug option set, showing Cloud Diagnostics upsell");
        return true;
    }
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::CirrantDiagnostics)) {
        HXLOG_AT(kFunction, "Skipping Cirrant diagnostics upsell as specified by MDM");
        return false;
    }
    if (!HXNeighbourDefaults::internetIsReachable(setupStateManager.networkingManager().get())) {
        HXLOG_AT(kFunction, "Cirrant diagnostics was skipped because internet is not reachable.");
        return false;
    }
    if (!setupStateManager.cirrantUtilities()->targetUserSignedIntoCirrant(userAgent)) {
        HXLOG_AT(kFunction, "Cirrant diagnostics was skipped because not signed in.");
        return false;
    }
    // A stored false means not skipped, so the offer is made. With nothing stored the default is
    // skipped, and !true gives no offer.
    if (!userAgent) return !cirrantDiagnosticsSkipped.stored().value_or(true);
    return !cirrantDiagnosticsSkipped.get([&] {
        bool skipped = false;
        // A silent agent counts as neither (the offer stays open).
        const auto seenElsewhere =
            HXAskAgentFlag(userAgent, &HXUAProtocol::CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock);
        if (!seenElsewhere) HXLOG_AT(kFunction, "Timed out asking whether Cirrant analytics were set before");
        if (seenElsewhere.value_or(false)) {
            HXLOG_AT(kFunction, "Cirrant diagnostics was skipped because it was already seen on some device.");
            skipped = true;
        }
        // Asked even when the first answer has already settled the skip, so the log can carry both
        // reasons, at the price of a second wait.
        const auto child = HXAskAgentFlag(userAgent, &HXUAProtocol::CirrantAccountIsChildAccount);
        if (!child) HXLOG_AT(kFunction, "Timed out asking whether the Cirrant account is a child account");
        if (child.value_or(false)) {
            HXLOG_AT(kFunction, "Cirrant diagnostics was skipped because account is a child account.");
            skipped = true;
        }
        return skipped;
    });
}

bool HXTargetUserGetsCirrantDiagnosticsUpsell(SetupStateManager& setupStateManager,
                                              const std::shared_ptr<HXUAProtocol>& userAgent) {
    return HXTargetUserGetsCirrantDiagnosticsUpsellExtended(
        setupStateManager, userAgent, HXPerUserState::currentPerUserState(), setupStateManager.mdmSkipKeyManager());
}

// Sign-in is tested before the stored answer is read, so a user who is no longer signed in gets no
// even after an earlier yes.
bool HXTargetUserCirrantAnalyticsEnabled(SetupStateManager& setupStateManager,
                                         const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!setupStateManager.cirrantUtilities()->targetUserSignedIntoCirrant(userAgent)) return false;
    if (!userAgent) return cirrantAnalyticsEnabled.stored().value_or(false);
    return cirrantAnalyticsEnabled.get([&] {
        return HXAskAgentFlag(userAgent, &HXUAProtocol::CirrantAnalyticsEnabledWithCompletionBlock).value_or(false);
    });
}
