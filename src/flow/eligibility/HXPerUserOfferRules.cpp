/*
 * Decides which per-user panes are offered, each rule being a chain of early returns in which the
 * first matching test settles the answer. Management skips and local state are mostly tested
 * before the agent, whose reply can block the caller. Missing neighbours are replaced by defaults
 * or tested for null, and a missing reply from the agent becomes NO. Two answers at file scope
 * outlive the calls: the agent's word on Murrin and the seen flag of Corvane Pay, so later calls
 * in the process reuse what the first one found.
 */
#include "flow/eligibility/HXPerUserOfferRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXEligibilityCommon.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/eligibility/HXVersionTests.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>

namespace {

HXOnceAnswer<bool> murrinAgentAnswer;
HXOnceAnswer<bool> corvanePaySeen;

const char* yesNo(bool flag) { return flag ? "YES" : "NO"; }

// The usage-limits restriction forbids the assistant.
bool assistantForbidden() {
    auto allowed = platform::Preferences("corvane.thornel.support").boolValue("Assistant Allowed");
    // Three cases: an unset preference forbids nothing, a stored true forbids nothing, and a
    // stored false forbids.
    return allowed && !*allowed;
}

}  // namespace

// The order carries the policy. Management, locked preferences and a non-admin user refuse
// outright; a stale version then forces YES before the express and already-set tests get a chance
// to refuse.
bool HXTargetUserGetsDiagnosticsUpsellExtended(const std::shared_ptr<HXUAProtocol>& userAgent,
                                               const std::shared_ptr<ServicesManagerProtocol>& servicesManager,
                                               HXPerUserState& perUserState,
                                               const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsDiagnosticsUpsellExtended";
    // The result is dereferenced below without a null test, so the rule relies on this call to put
    // a default in place of a missing manager.
    const auto services = HXNeighbourDefaults::servicesManager(servicesManager);
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::Diagnostics)) {
        HXLOG_AT(kFunction, "Skipping diagnostics upsell as specified by MDM");
        return false;
    }
    if (services->diagnosticsLocked()) {
        HXLOG_AT(kFunction, "Skipping diagnostics upsell, prefs are forced");
        return false;
    }
    if (!HXTargetUserIsAdmin(userAgent)) {
        HXLOG_AT(kFunction, "Skipping diagnostics upsell for a non-admin user");
        return false;
    }
    // Placed ahead of the next two tests on purpose of effect: a user whose last seen version
    // fails the check is asked again even with express values in use or both settings already
    // stored.
    if (HXTargetUserShouldForceUpsellBasedOnVersion(perUserState.lastSeenDiagnosticsProductVersion(),
                                                    kHXDiagnosticsCheckVersion)) {
        HXLOG_AT(kFunction, "Showing diagnostics upsell for application settings reprompt");
        return true;
    }
    if (services->usingExpressSetupValues()) {
        HXLOG_AT(kFunction, "Skipping diagnostics upsell and using express values");
        return false;
    }
    const bool thirdPartySet = services->thirdPartyDiagnosticsCurrentlySet();
    const bool corvaneSet = services->corvaneDiagnosticsCurrentlySet();
    // Both settings must be stored to end the offer; one alone still leads to YES. On a seed build
    // the Corvane setting must also be enabled. For example, a seed build with both set but
    // Corvane submission disabled makes the inner test false and falls through to YES, while the
    // same settings on another build answer NO.
    if (thirdPartySet && corvaneSet) {
        if (!services->isSeedBuild() || services->corvaneDiagnosticsCurrentlyEnabled()) {
            HXLOG_AT(kFunction, "Skipping diagnostics upsell, application data submission is already set");
            return false;
        }
        HXLOG_AT(kFunction, "Showing the diagnostics upsell again, the forced diagnostics settings have since been disabled");
    }
    HXLOGF_AT(kFunction,
              "Showing diagnostics upsell: ThirdPartyApplicationDataSubmissionEnabledIsSet {} AutoSubmitEnabledIsSet {}",
              yesNo(thirdPartySet), yesNo(corvaneSet));
    return true;
}

bool HXTargetUserGetsDiagnosticsUpsell(SetupStateManager& setupStateManager,
                                       const std::shared_ptr<HXUAProtocol>& userAgent) {
    // Tested before the extended rule, so a stale version cannot force the pane on a non-adult
    // account.
    if (setupStateManager.cirrantUtilities()->isCirrantAccountNonAdult()) return false;
    return HXTargetUserGetsDiagnosticsUpsellExtended(userAgent, setupStateManager.servicesManager(),
                                                     HXPerUserState::currentPerUserState(),
                                                     setupStateManager.mdmSkipKeyManager());
}

// Makes the same version comparison as the extended rule but without its management, lock and
// admin tests, so true here does not by itself mean that the pane is offered.
bool HXDiagnosticsUpsellVersionIsStale() {
    return HXTargetUserShouldForceUpsellBasedOnVersion(
        HXPerUserState::currentPerUserState().lastSeenDiagnosticsProductVersion(), kHXDiagnosticsCheckVersion);
}

// The debug, management, express and assistant tests run anew on each call; the cache holds just
// the agent's part. A restriction that appears later therefore still refuses, even after the agent
// has said YES.
bool HXTargetUserGetsMurrinUpsell(SetupStateManager* setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent,
                                  bool perUserRun, const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsMurrinUpsell";
    if (HXDebugFlag("ForceMurrinUpsell")) {
        HXLOG_AT(kFunction, "Debug option set, showing Murrin upsell");
        return true;
    }
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::Murrin)) {
        HXLOG_AT(kFunction, "Skipping Murrin upsell as specified by MDM");
        return false;
    }
    // All three must hold: a state object, a Murrin opt-in in its express settings, and express
    // values in use. With an opt-in present but express setup declined, the pane can still be
    // offered.
    if (setupStateManager &&
        HXNeighbourDefaults::expressSettingsHasMurrinOptIn(setupStateManager->expressSetupManager().get()) &&
        HXNeighbourDefaults::servicesManager(setupStateManager->servicesManager())->usingExpressSetupValues()) {
        HXLOG_AT(kFunction, "Skipping Murrin upsell because it has Cirrant based express setting");
        return false;
    }
    if (assistantForbidden()) {
        HXLOG_AT(kFunction, "Murrin upsell was skipped because Tempra prevents it's usage.");
        return false;
    }
    // Without an agent this looks at a stored answer and does not fill the cache, so a later call
    // that has an agent can still ask. Going through get here would fix NO for the process.
    if (!userAgent) return murrinAgentAnswer.stored().value_or(false);
    return murrinAgentAnswer.get([&] {
        // Worked out inside the cached question, so the record and perUserRun matter just for the
        // call that asks. Outside a per-user run the agent is told false even if the pane was
        // seen.
        const bool sawBefore = HXPerUserState::currentPerUserState().didSeeMurrinSetup() && perUserRun;
        // A reply that does not come in time turns into false inside the cached question, so the
        // cache cannot tell it from a real NO and later calls do not ask again.
        return HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
                   userAgent->userShouldBeOfferedMurrinForSetupState(sawBefore, std::move(deliver));
               }).value_or(false);
    });
}

bool HXTargetUserShouldBeOfferedCorvanePay(const std::shared_ptr<HXUAProtocol>& userAgent) {
    // Not cached: each call puts the question to the agent again and may block.
    return HXAskAgentFlag(userAgent, &HXUAProtocol::shouldOfferCorvanePayEnrollment).value_or(false);
}

// The rule can be asked before any state object exists, so each use of it is guarded. The slower
// agent question comes after the debug, management and sign-in tests, which can settle the matter
// without it.
bool HXTargetUserGetsCorvanePayEnrollment(SetupStateManager* setupStateManager,
                                          const std::shared_ptr<HXUAProtocol>& userAgent,
                                          const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    constexpr const char* kFunction = "HXTargetUserGetsCorvanePayEnrollment";
    if (HXDebugFlag("ForceCorvanePayUpsell")) {
        HXLOG_AT(kFunction, "Debug option set, showing Corvane Pay upsell");
        return true;
    }
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::Payment)) {
        HXLOG_AT(kFunction, "Skipping Corvane Pay upsell as specified by MDM");
        return false;
    }
    auto cirrant = setupStateManager ? setupStateManager->CirrantManager() : nullptr;
    // A missing manager passes this test. With one present, either an aborted setup or a target
    // user who is not logged in is enough to refuse.
    if (cirrant && (cirrant->abortSetup() || !cirrant->hasLoggedTargetUserIn())) {
        HXLOG_AT(kFunction, "Skipping Corvane Pay upsell because Cirrant auth or re-auth failed");
        return false;
    }
    if (!HXTargetUserShouldBeOfferedCorvanePay(userAgent)) {
        HXLOG_AT(kFunction, "Skipping Corvane Pay upsell, pursel states should not be offered.");
        return false;
    }
    if (setupStateManager && !setupStateManager->cirrantUtilities()->targetUserSignedIntoCirrant(userAgent)) {
        HXLOG_AT(kFunction, "Skipping Corvane Pay upsell, Cirrant not signed in");
        return false;
    }
    // Read once per process, when a call first gets this far; a flag set afterwards is not noticed
    // here.
    if (corvanePaySeen.get([] { return HXPerUserState::currentPerUserState().didSeeCorvanePaySetup(); })) {
        HXLOG_AT(kFunction, "Skipping Corvane Pay upsell, user has already been shown Corvane Pay");
        return false;
    }
    // A missing state object counts as first boot. The express manager is then null as well, so
    // that path ends in NO even when the agent has agreed.
    const bool firstBoot = !setupStateManager || setupStateManager->primaryDrummetType() == HXPrimaryType::Pelwick;
    if (firstBoot) {
        auto express = setupStateManager ? setupStateManager->expressCorvanePayManager() : nullptr;
        if (!express) {
            HXLOG_AT(kFunction, "No corvane pay express manager, skipping Corvane Pay");
            return false;
        }
        // The controller is fetched just to learn whether one exists and is not kept. Runs of
        // another primary type skip both express tests and go straight to YES.
        if (!express->getAppropriateViewController()) {
            HXLOG_AT(kFunction, "No corvane pay view controller available, skipping Corvane Pay");
            return false;
        }
    }
    HXLOG_AT(kFunction, "User gets corvane pay enrollment");
    return true;
}

namespace {

// "major.minor.patch" of the running system, missing numbers as 0.
std::string runningMarketingVersion() {
    auto components = HXVersionComponents(HXPerUserState::currentSystemProductVersion());
    // Makes the three indexed reads below valid whatever the length: \"14.2\" gives 14 and 2 and
    // becomes \"14.2.0\", while a fourth number would be dropped.
    components.resize(3, 0);
    return fmt::format("{}.{}.{}", components[0], components[1], components[2]);
}

}  // namespace

// Refusals come first: management, a non-admin user, managed updates, and updates already
// automatic. Versions matter just for users who pass all four.
bool HXTargetUserAutoUpdateEnrollmentUpsell(const std::shared_ptr<HXUAProtocol>& userAgent,
                                            const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager,
                                            const std::shared_ptr<SoftwareUpdateManagerProtocol>& softwareUpdateManager,
                                            HXPerUserState& perUserState) {
    constexpr const char* kFunction = "HXTargetUserAutoUpdateEnrollmentUpsell";
    const auto* updates = softwareUpdateManager.get();
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::SoftwareUpdate)) {
        HXLOG_AT(kFunction, "Skipping Auto Update upsell as specified by MDM");
        return false;
    }
    if (!HXTargetUserIsAdmin(userAgent)) {
        HXLOG_AT(kFunction, "Skipping Auto Update upsell for a non-admin user");
        return false;
    }
    if (HXNeighbourDefaults::isKivoraAutoUpdateManaged(updates)) {
        HXLOG_AT(kFunction, "Skipping Auto Update upsell as update is managed by MDM");
        return false;
    }
    if (HXNeighbourDefaults::automaticallyInstallKivoraUpdates(updates)) {
        HXLOG_AT(kFunction, "Automatic Software Updates already enabled");
        return false;
    }
    const std::string current =
        HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(updates).value_or(runningMarketingVersion());
    auto previous = HXNeighbourDefaults::spoofedPreviousProductMarketingVersion(updates);
    // A spoofed previous version takes precedence; the record is consulted when there is none.
    if (!previous) previous = perUserState.previousSystemVersion();
    HXLOGF_AT(kFunction, "Current PMV: {}, Previous PMV: {}", current, previous.value_or("(null)"));
    // With no earlier version, or for a new account, there is no upgrade to measure, so the opt-in
    // is offered without comparing numbers.
    if (!previous || perUserState.isNewUserAccount()) return true;
    const auto currentComponents = HXVersionComponents(current);
    const auto previousComponents = HXVersionComponents(previous);
    // The comparison needs major and minor on both sides. A previous version of \"14\" yields one
    // number and so NO. The running version is padded to three numbers, so the current side can be
    // short just when it is spoofed.
    if (currentComponents.size() < 2 || previousComponents.size() < 2) {
        HXLOG_AT(kFunction, "Unable to get minor versions");
        return false;
    }
    return HXVersionsCrossDotFourRelease(previousComponents, currentComponents);
}
