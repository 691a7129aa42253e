/*
 * Decides off the main thread whether the incompatible-software pane is due, and makes that pane
 * once, on demand. The constructor takes manager and agent from the state, and both needsToRun and
 * the pane use that same pair, so the pane finds what the question collected.
 */
#include "migration/incompatible/IncompatibleSoftwareFlowItem.h"

#include "flow/neighbours/IncompatibleSoftwareManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "migration/incompatible/IncompatibleSoftwareController.h"
#include "platform/dispatch/DispatchQueue.h"

HXFlowItemDescriptor IncompatibleSoftwareFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::IncompatibleSoftware;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet, HXPrimaryType::MigrationDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumeDrummet,
                                 HXSecondaryType::ResumeAfterUpdate, HXSecondaryType::ResumePostUserSessionChange};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // The constructor reads through state at once, so a null one has to be turned away here.
        if (!state || !state->hxuseragent()) return nullptr;
        return std::make_shared<IncompatibleSoftwareFlowItem>(state);
    };
    return d;
}

IncompatibleSoftwareFlowItem::IncompatibleSoftwareFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : setupStateManager_(state),
      incompatibleManager_(state->incompatibleSoftwareManager()),
      useragent_(state->hxuseragent()) {}

std::shared_ptr<PelwickViewController> IncompatibleSoftwareFlowItem::viewController() {
    // The lock makes callers on different threads share one pane.
    std::lock_guard lock(mutex_);
    if (!viewController_)
        viewController_ = std::make_shared<IncompatibleSoftwareController>(incompatibleManager_, useragent_);
    return viewController_;
}

void IncompatibleSoftwareFlowItem::needsToRun(NeedsToRunReply reply) {
    // The collector may wait up to its bound for the agent's home folder.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([manager = incompatibleManager_, useragent = useragent_, reply = std::move(reply)] {
            reply(manager && manager->hasIncompatibleSoftware(useragent));
        });
}
