/*
 * Decides whether to offer the Tempra pane and stores the person's choice. needsToRun works out
 * whether to offer it and, if so, whether it is required; that second answer reaches the pane
 * whichever of the two exists first. flowItemCompleted turns the ways of leaving into a recorded
 * on or off, or clears the seen mark. The setup state is held weakly and locked at each use, while
 * the agent and managers are taken once at construction.
 */
#include "services/tempra/TempraFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "services/tempra/TempraViewController.h"

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

}  // namespace

HXFlowItemDescriptor TempraFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Tempra;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Tempra;
    d.expressFeatures = {ExpressSetupFeature::Tempra};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // Both rules in needsToRun are handed the agent, so no item is made without one.
        if (!state->hxuseragent()) return nullptr;
        return std::make_shared<TempraFlowItem>(state);
    };
    return d;
}

// state must not be null, since it is read here at once.
TempraFlowItem::TempraFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      useragent_(state->hxuseragent()),
      perUserState_(HXPerUserState::currentPerUserState()),
      cloudManager_(state->CirrantManager()),
      legalManager_(state->legalAndRegulatoryManager()) {}

std::shared_ptr<PelwickViewController> TempraFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<TempraViewController>();
        // Covers a pane made after the decision; one made earlier is updated by needsToRun.
        viewController_->setShouldHideSetupLaterButton(tempraRequired_.load());
    }
    return viewController_;
}

void TempraFlowItem::needsToRun(NeedsToRunReply reply) {
    // Checked first, so that neither rule is consulted when the other flow has already applied its
    // settings.
    if (legalManager_ && legalManager_->didApplySafetySettings()) {
        HXLog("Skipping tempra, it was handled in safety settings flow");
        return reply(false);
    }
    auto state = state_.lock();
    if (!state) return reply(false);
    const bool offered =
        HXTargetUserGetsTempraUpsellExtended(*state, useragent_, perUserState_, state->mdmSkipKeyManager());
    if (offered) {
        // Decided here, on the flow's thread, so the pane never waits for
        // the agent when it shows.
        tempraRequired_ = HXTargetUserRequiresTempra(*state, useragent_);
        // The flag is stored before the lock is taken. A pane made earlier is updated here, and
        // one made later reads the stored flag, so both end up with the new value.
        std::lock_guard lock(mutex_);
        if (viewController_) viewController_->setShouldHideSetupLaterButton(tempraRequired_.load());
    }
    // The lock has ended with the block above, so the reply may lead to viewController(), which
    // takes the same mutex.
    reply(offered);
}

void TempraFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    switch (navigationType) {
        case Navigation::Back:
            // Only the seen mark is cleared; the on or off value given to the cloud manager stays.
            perUserState_.setDidSeeTempra(false);
            return reply(Action::Back);
        case Navigation::Next:
            record(true);
            return reply(defaultFlowCompletionAction(navigationType));
        case Navigation::Alternate:
        case Navigation::Cancel:
            // Declining is still a choice: it is recorded as off, and the flow moves forward.
            record(false);
            return reply(Action::Forward);
    }
    // Reached only by a navigation type without a case above; nothing is recorded for it.
    reply(defaultFlowCompletionAction(navigationType));
}

void TempraFlowItem::record(bool enabled) {
    perUserState_.setDidSeeTempra(true);
    HXLog(enabled ? "Enabling Tempra" : "Skip enabling Tempra");
    // Without a cloud manager the setting is not passed on, but the seen mark is set and the
    // express difference is still noted.
    if (cloudManager_) cloudManager_->setTempraEnabled(enabled);
    auto state = state_.lock();
    noteExpressSettingDifference(ExpressSetupFeature::Tempra, enabled,
                                 state ? state->expressSetupManager().get() : nullptr);
}
