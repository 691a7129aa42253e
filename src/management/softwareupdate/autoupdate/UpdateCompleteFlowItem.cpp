/*
 * Tells an existing user after an upgrade that the update is installed, unless the
 * automatic-updates offer has been seen. The descriptor's make function takes the update manager
 * from the state object, and needsToRun() reads the prompt-seen flag that AutoUpdateFlowItem
 * writes to it.
 */
#include "management/softwareupdate/autoupdate/UpdateCompleteFlowItem.h"

#include "flow/state/HXPerUserState.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/autoupdate/SoftwareUpdateCompleteViewController.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"

UpdateCompleteFlowItem::UpdateCompleteFlowItem(HXPerUserState& perUserState,
                                               std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager)
    : perUserState_(perUserState), softwareUpdateManager_(std::move(softwareUpdateManager)) {}

HXFlowItemDescriptor UpdateCompleteFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::UpdateComplete;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO};
    descriptor.skipKey = PelwickSkipKey::UpdateCompleted;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // The process's update manager, as the state object holds it.
        auto manager = softwareUpdateManagerOf(state);
        // needsToRun() uses the manager without a null test, so there is no item without one.
        if (!manager) return nullptr;
        return std::make_shared<UpdateCompleteFlowItem>(HXPerUserState::currentPerUserState(), std::move(manager));
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> UpdateCompleteFlowItem::viewController() {
    // The pane is made at the first request, and later requests get the same one.
    std::call_once(paneOnce_, [this] { pane_ = std::make_shared<SoftwareUpdateCompleteViewController>(); });
    return pane_;
}

void UpdateCompleteFlowItem::needsToRun(NeedsToRunReply reply) {
    // A new account has had no upgrade to report, so the flag is not consulted for it.
    if (perUserState_.isNewUserAccount()) return reply(false);
    // The offer's wording for existing users already says that the update is installed, so this
    // pane would repeat it. The flag is read at the moment of asking, so the answer is right only
    // if the offer had its turn before.
    reply(!softwareUpdateManager_->didSeeAutoUpdatePrompt());
}
