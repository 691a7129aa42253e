/*
 * Turns the legal manager's age-range flow into a setup step: it asks the manager whether to run,
 * races the answer against a timer, and gives the pane the manager's presenter. The manager may be
 * absent, in which case the step declines to run and going back is allowed. The two racing
 * callbacks share one flag and one reply, so the reply is given once. The per-user record is
 * changed only when the person goes back.
 */
#include "services/safety/SafetySettingsFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "services/safety/SafetySettingsViewController.h"

#include <atomic>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

}  // namespace

HXFlowItemDescriptor SafetySettingsFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::SafetySettings;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::IntendedUser;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<SafetySettingsFlowItem>(state->legalAndRegulatoryManager(),
                                                        HXPerUserState::currentPerUserState());
    };
    return d;
}

SafetySettingsFlowItem::SafetySettingsFlowItem(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager,
                                               HXPerUserState& perUserState)
    : legalManager_(std::move(legalManager)), perUserState_(perUserState) {}

// The pane is made on the first request and reused. Without a manager it gets a null presenter,
// which leaves it without a template.
std::shared_ptr<PelwickViewController> SafetySettingsFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_)
        viewController_ = SafetySettingsViewController::make(legalManager_ ? legalManager_->safetySettingsPresenter() : nullptr);
    return viewController_;
}

bool SafetySettingsFlowItem::allowsNavigatingBack() const { return !legalManager_ || legalManager_->isUserAdult(); }

void SafetySettingsFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!legalManager_) return reply(false);
    // The first of the manager's answer and the end of the wait decides.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Two callbacks need the reply, so it moves into shared ownership.
    auto shared = std::make_shared<NeedsToRunReply>(std::move(reply));
    // The timer starts before the manager is asked, so that an answer given during the call itself
    // already has a timer to cancel.
    auto expiry = platform::DispatchQueue::global()->asyncAfter(kDecisionWait, [answered, shared] {
        // exchange returns the old value: the first callback gets false and replies, a later one
        // gets true and leaves. An answer that comes after the two minutes is dropped this way.
        if (answered->exchange(true)) return;
        HXLog("Timed out deciding whether to present safety settings");
        (*shared)(false);
    });
    legalManager_->shouldPresentSafetySettingsFlowWithCompletionHandler([answered, shared, expiry](bool present) {
        if (answered->exchange(true)) return;
        // If the timer fires in spite of this, the flag already set keeps it from replying again.
        expiry->cancel();
        (*shared)(present);
    });
}

void SafetySettingsFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                               CompletionReply reply) {
    if (navigationType == Navigation::Back) {
        HXLog("Going back through safety settings, resetting last seen age range selection");
        perUserState_.setLastSeenAgeRangeSelectionProductVersion(std::nullopt);
        return reply(Action::Back);
    }
    reply(defaultFlowCompletionAction(navigationType));
}
