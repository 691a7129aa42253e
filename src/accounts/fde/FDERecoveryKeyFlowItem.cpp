/*
 * Decides whether the recovery-key pane is needed, owns that pane, and records the person's answer
 * in the cloud-account state. needsToRun handles keys that must be shown first, then the
 * enrollment force, then choices already made, then encryption by default, and leaves the rest to
 * shouldShowFDEUpsell. flowItemCompleted writes the enable and shown flags that needsToRun reads
 * on a later pass, so the two must agree on their meaning.
 */
#include "accounts/fde/FDERecoveryKeyFlowItem.h"

#include "accounts/fde/CirrantEnableFDEWriteDownRecoveryKeyViewController.h"
#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
constexpr const char* kName = "FDERecoveryKeyFlowItem";

}  // namespace

HXFlowItemDescriptor FDERecoveryKeyFlowItem::descriptor() {
    HXFlowItemDescriptor d = sharedDescriptor(HXFlowItemKind::FDERecoveryKey);
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto agent = state->hxuseragent();
        auto cloud = state->CirrantManager();
        // Both are required: the item calls cloudManager_ without checking it for null.
        if (!agent || !cloud) return nullptr;
        return std::make_shared<FDERecoveryKeyFlowItem>(state, std::move(agent), std::move(cloud),
                                                        HXPerUserState::currentPerUserState(),
                                                        HXDiskEncryptionOfferServices::from(*state));
    };
    return d;
}

FDERecoveryKeyFlowItem::FDERecoveryKeyFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                                               std::shared_ptr<HXUAProtocol> useragent,
                                               std::shared_ptr<CirrantManagerProtocol> cloudManager,
                                               HXPerUserState& perUserState, HXDiskEncryptionOfferServices services)
    : FDEBaseFlowItem(std::move(setupStateManager), std::move(useragent), std::move(cloudManager), perUserState,
                      std::move(services)) {}

std::shared_ptr<PelwickViewController> FDERecoveryKeyFlowItem::viewController() { return fdeViewController(); }

std::shared_ptr<CirrantEnableFDEWriteDownRecoveryKeyViewController> FDERecoveryKeyFlowItem::fdeViewController() {
    // The lock lets concurrent first calls share one pane, so the pane that was shown is also the
    // one asked about repair at the end.
    std::lock_guard lock(mutex_);
    if (!pane_)
        pane_ = std::make_shared<CirrantEnableFDEWriteDownRecoveryKeyViewController>(setupStateManager_, cloudManager_,
                                                                                      services_);
    return pane_;
}

void FDERecoveryKeyFlowItem::needsToRun(NeedsToRunReply reply) {
    // A key that must be shown bypasses the shortcuts below, so earlier choices in the
    // cloud-account state do not hide the pane here.
    if (shouldShowFDERecoveryKey()) return reply(shouldShowFDEUpsell());
    if (forcedByEnrollment()) {
        // The key is made even when no pane shows it.
        cloudManager_->createFDERecoveryKeyIfNeeded();
        // With enableFDE true and the key going to device management, the pane is skipped. If
        // enableFDE is still false, the shared decision below runs, and it may mark encryption
        // enabled itself and answer false.
        if (cloudManager_->enableFDE() && keyIsEscrowed()) {
            HXLOG_AT(kName,
                     "Skipping recovery key because shouldForceFDEForZelt is true and shouldShowFDERecoveryKey is false");
            return reply(false);
        }
        // Nobody keeps the key, so the person must see it.
        return reply(shouldShowFDEUpsell());
    }
    if (cloudManager_->enableFDE() && cloudManager_->useFDECirrantRecovery()) {
        HXLOG_AT(kName, "Not showing recovery key pane because FDE is already enabled and using cirrant recovery");
        return reply(false);
    }
    // Both flags together mean the offer was seen and encryption not chosen. Without
    // wasShownFDEUpsell, a false enableFDE could simply mean that nobody has been asked yet.
    if (!cloudManager_->enableFDE() && cloudManager_->wasShownFDEUpsell()) {
        HXLOG_AT(kName, "Not showing recovery key pane because FDE is disabled and user was already upsold it");
        return reply(false);
    }
    if (services_.dravikByDefault()) {
        if (!shouldShowFDEUpsell()) return reply(false);
        // Even with encryption on by default, the pane is skipped only if device management takes
        // the key; otherwise the check falls through and the pane is shown.
        if (HXSystemEligibleForFDEByDefault(useragent_, services_) && cloudManager_->shouldEscrowFDEKeyToMDM()) {
            HXLOG_AT(kName, "Not showing recovery key pane because system was eligible for turning on FDE by default");
            cloudManager_->createFDERecoveryKeyIfNeeded();
            return reply(false);
        }
    }
    // May be the second call on the by-default path. No force applies here, so shouldShowFDEUpsell
    // does not write to the cloud-account state and repeating it changes nothing there.
    reply(shouldShowFDEUpsell());
}

void FDERecoveryKeyFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                               CompletionReply reply) {
    if (auto analytics = setupStateManager_->analyticsManager()) analytics->noteFDEWasOffered(true);
    switch (navigationType) {
    case Navigation::Next: {
        cloudManager_->setEnableFDE(true);
        cloudManager_->setWasShownFDEUpsell(true);
        bool repair = false;
        // The pane is asked on the main queue. The call waits for the block, so the local can be
        // written by reference and is set before it is stored.
        platform::DispatchQueue::main()->sync([&] { repair = fdeViewController()->isRecoveryRepairFlow(); });
        cloudManager_->setIsRecoveryKeyRepairFlow(repair);
        return reply(Action::Forward);
    }
    // Moves on and leaves the enable and shown flags as they were.
    case Navigation::Alternate:
    case Navigation::Cancel:
        return reply(Action::Forward);
    case Navigation::Back:
        // Going back undoes what Next records. Were the shown flag left set with enableFDE false,
        // needsToRun could take the step as declined and pass over it.
        cloudManager_->setEnableFDE(false);
        cloudManager_->setWasShownFDEUpsell(false);
        return reply(Action::Back);
    }
    reply(defaultFlowCompletionAction(navigationType));
}
