/*
 * Decides whether the lock notice runs, prepares its masked name and records that it was seen.
 * needsToRun checks both seen marks before it asks the rules, then leaves the name in maskedName_;
 * viewController builds the pane on first demand and hands it that name. The two may come in
 * either order, because needsToRun also passes the name to a pane that already exists, and both
 * work under mutex_. flowItemCompleted writes the marks that a later needsToRun reads.
 */
#include "services/tetherlock/SeekraKivoFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXSeekraRules.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "services/tetherlock/HXTetherlockViewController.h"

HXFlowItemDescriptor SeekraKivoFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::SeekraKivo;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumePostUserSessionChange};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<SeekraKivoFlowItem>(state);
    };
    return d;
}

// The state is dereferenced here, so it must not be null, although only a weak reference to it is
// kept.
SeekraKivoFlowItem::SeekraKivoFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state), perUserState_(HXPerUserState::currentPerUserState()), cloudManager_(state->CirrantManager()) {}

// The pane is made once and kept, so repeated calls give the same object.
std::shared_ptr<PelwickViewController> SeekraKivoFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<HXTetherlockViewController>();
        viewController_->setSetupStateManager(state_.lock());
        if (maskedName_) viewController_->setObfuscatedSeekraCorvaneID(*maskedName_);
    }
    return viewController_;
}

void SeekraKivoFlowItem::needsToRun(NeedsToRunReply reply) {
    if (perUserState_.didSeeTetherlock()) {
        HXLog("Not showing Seekra pane because it was already seen");
        return reply(false);
    }
    if (cloudManager_ && cloudManager_->wasShownSeekraTetherlockPane()) {
        HXLog("Not showing Seekra pane because CirrantManager says it was already seen");
        return reply(false);
    }
    auto state = state_.lock();
    if (!state) return reply(false);
    const bool show = HXShouldShowSeekraTetherlockNotice(state.get(), nullptr, state->systemAdministration());
    if (show) {
        // Worked out before mutex_ is taken: it may ask the daemon, and viewController would
        // otherwise wait on the lock meanwhile.
        std::string masked = HXTetherlockViewController::obfuscatedSeekraCorvaneID(state.get());
        std::lock_guard lock(mutex_);
        maskedName_ = masked;
        if (viewController_) viewController_->setObfuscatedSeekraCorvaneID(std::move(masked));
    }
    reply(show);
}

void SeekraKivoFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    // Back writes false to both marks, so the notice can come up again when the person returns to
    // this step.
    const bool seen = navigationType != PelwickWindowControllerNavigationType::Back;
    perUserState_.setDidSeeTetherlock(seen);
    if (cloudManager_) cloudManager_->setWasShownSeekraTetherlockPane(seen);
    reply(defaultFlowCompletionAction(navigationType));
}
