/*
 * Chooses which analytics questions to put, from the build type and the diagnostics settings
 * already in force, and passes the answers to the services manager. The pane is created on first
 * request and its mode is fixed from then on, so later changes to the settings do not alter what
 * is asked. On Next the choices are logged, noted as opt-ins, compared with the express settings
 * and handed over, followed by the flag that marks them as to be set. Back withdraws all three
 * values, and other navigation leaves them alone.
 */
#include "services/consent/DiagnosticsAndUsageFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "services/consent/AnalyticsViewController.h"

#include <fmt/format.h>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using Mode = AnalyticsViewControllerMode;

const char* truth(bool value) { return value ? "true" : "false"; }

struct PaneChoice {
    Mode mode;
    bool corvane;
    bool thirdParty;
};

// The pane's mode and initial values from the machine's diagnostics settings.
PaneChoice choosePane(const ServicesManagerProtocol* services, HXSecondaryType secondaryType) {
    const bool seed = services && services->isSeedBuild();
    const bool corvaneOn = services && services->corvaneDiagnosticsCurrentlyEnabled();
    const bool thirdPartySet = services && services->thirdPartyDiagnosticsCurrentlySet();
    // A setting that was never made counts as off.
    const bool thirdPartyDefault = thirdPartySet && services->thirdPartyDiagnosticsCurrentlyEnabled();
    if (secondaryType == HXSecondaryType::ResumePostUserSessionChange) {
        // The pane speaks for the computer's initial user.
        HXLog(seed ? "Showing seed analytics for initial user" : "Showing non-seed analytics for initial user");
        // The settings in force are ignored in this case: device analytics starts on and app
        // analytics off.
        return {seed ? Mode::seed : Mode::corvaneAndThirdParty, true, false};
    }
    // A seed build gets the forced-on line unless device analytics is on and the app analytics
    // setting is still unmade. For example, with device analytics on and app analytics set to true
    // the result is seed, true, true; with app analytics unset the test fails and the next case
    // asks about app analytics alone, starting at false.
    if (seed && (!corvaneOn || thirdPartySet)) {
        HXLog(fmt::format("Showing seed analytics with third party value: {}", truth(thirdPartyDefault)));
        return {Mode::seed, true, thirdPartyDefault};
    }
    if (corvaneOn) {
        HXLog(fmt::format("Showing third party analytics with default value of: {}", truth(thirdPartyDefault)));
        // The false for device analytics is a placeholder: in this mode the pane's getter for it
        // returns nothing, so the value does not reach recordChoices.
        return {Mode::thirdPartyOnly, false, thirdPartyDefault};
    }
    HXLog("Showing combined analytics");
    // Reached only with device analytics off on a build that is not a seed build. App analytics
    // starts off even if it had been set to true, because it cannot be on without device
    // analytics.
    return {Mode::corvaneAndThirdParty, false, false};
}

}  // namespace

HXFlowItemDescriptor DiagnosticsAndUsageFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::DiagnosticsAndUsage;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Diagnostics;
    d.expressFeatures = {ExpressSetupFeature::DeviceAnalytics, ExpressSetupFeature::AppAnalytics};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // Returning null means no item for this step when there is no per-user agent.
        if (!state->hxuseragent()) return nullptr;
        return std::make_shared<DiagnosticsAndUsageFlowItem>(state);
    };
    return d;
}

DiagnosticsAndUsageFlowItem::DiagnosticsAndUsageFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      useragent_(state->hxuseragent()),
      perUserState_(HXPerUserState::currentPerUserState()),
      analyticsManager_(state->analyticsManager()),
      servicesManager_(state->servicesManager()),
      expressManager_(state->expressSetupManager()),
      secondaryType_(state->secondaryDrummetType()),
      legalManager_(state->legalAndRegulatoryManager()) {}

// The lock covers both the choice of mode and the creation, so concurrent callers share one pane
// and one decision.
std::shared_ptr<AnalyticsViewController> DiagnosticsAndUsageFlowItem::analyticsViewController() {
    std::lock_guard lock(mutex_);
    if (!analyticsViewController_) {
        const PaneChoice choice = choosePane(servicesManager_.get(), secondaryType_);
        analyticsViewController_ = std::make_shared<AnalyticsViewController>(choice.mode, choice.corvane, choice.thirdParty);
    }
    return analyticsViewController_;
}

std::shared_ptr<PelwickViewController> DiagnosticsAndUsageFlowItem::viewController() { return analyticsViewController(); }

void DiagnosticsAndUsageFlowItem::needsToRun(NeedsToRunReply reply) {
    // Only a legal manager that says the user is not an adult stops the step here; without a
    // manager the check is passed over.
    if (legalManager_ && !legalManager_->isUserAdult()) {
        HXLog("Skipping diagnostics and usage for non-adult user");
        return reply(false);
    }
    auto state = state_.lock();
    // The agent and the services manager are held by the item itself, so the question is still put
    // when the shared state is gone, just without the skip keys.
    reply(HXTargetUserGetsDiagnosticsUpsellExtended(useragent_, servicesManager_, perUserState_,
                                                    state ? state->mdmSkipKeyManager() : nullptr));
}

void DiagnosticsAndUsageFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                    CompletionReply reply) {
    if (navigationType == Navigation::Next) {
        recordChoices();
    } else if (navigationType == Navigation::Back && servicesManager_) {
        // Undoes what an earlier Next may have handed over, so that going back does not leave a
        // choice marked to be set.
        servicesManager_->setSendDiagnosticsToCorvane(false);
        servicesManager_->setSendThirdPartyDiagnosticsToCorvane(false);
        servicesManager_->setShouldSetSendDiagnosticsToCorvane(false);
    }
    reply(defaultFlowCompletionAction(navigationType));
}

// Each getter decides whether its choice is recorded at all. In seed mode both answer with the
// values from choosePane, so these are noted as opt-ins although the person saw no box. In
// thirdPartyOnly mode the device getter is empty: no opt-in is noted for it, and the current
// setting is passed on instead.
void DiagnosticsAndUsageFlowItem::recordChoices() {
    auto pane = analyticsViewController();
    auto note = [this](bool value, const char* line, const char* key, ExpressSetupFeature feature) {
        HXLog(fmt::format("{}{}", line, truth(value)));
        if (analyticsManager_) analyticsManager_->optedInToFeature(value, key);
        noteExpressSettingDifference(feature, value, expressManager_.get());
    };
    if (const auto corvane = pane->corvaneAnalyticsEnabled()) {
        note(*corvane, "Corvane analytics enabled: ", "corvane_data_submit", ExpressSetupFeature::DeviceAnalytics);
        if (servicesManager_) servicesManager_->setSendDiagnosticsToCorvane(*corvane);
    } else if (servicesManager_) {
        // The pane did not ask (automatic submission is already on): the
        // setting written with the app analytics choice keeps its value.
        servicesManager_->setSendDiagnosticsToCorvane(servicesManager_->corvaneDiagnosticsCurrentlyEnabled());
    }
    // The modes that choosePane can return all give a value here, so for this item the app
    // analytics choice is recorded on every Next.
    if (const auto thirdParty = pane->thirdPartyAnalyticsEnabled()) {
        note(*thirdParty, "Third party analytics enabled: ", "third_party_data_submit", ExpressSetupFeature::AppAnalytics);
        if (servicesManager_) servicesManager_->setSendThirdPartyDiagnosticsToCorvane(*thirdParty);
    }
    // Raised after both values are in place, and also when the choices are no: a refusal has to be
    // written just as consent does.
    if (servicesManager_) servicesManager_->setShouldSetSendDiagnosticsToCorvane(true);
    HXStampLastSeenDiagnostics();
}
