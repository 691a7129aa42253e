/*
 * Decides whether the mandatory update pane is shown and keeps it up once the person continues.
 * needsToRun starts a check, rules out the cases that need no waiting, and only then blocks for
 * the result. viewController builds one pane, whose mode depends on whether the update can be
 * skipped. On Next, flowItemCompleted ends proximity advertising and keeps the buttons disabled.
 */
#include "management/softwareupdate/panes/MandatoryUpdateFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"

// Reads the managers straight from the state, so the state must not be null; make checks this
// first.
MandatoryUpdateFlowItem::MandatoryUpdateFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      drummetManager_(state->drummetManager()),
      softwareUpdateManager_(softwareUpdateManagerOf(state)),
      cloudConfigurationManager_(cloudConfigurationManagerOf(state)),
      proximitySetupManager_(state->proximitySetupManager()) {}

HXFlowItemDescriptor MandatoryUpdateFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::MandatoryUpdate;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state || !state->drummetManager()) return nullptr;
        return std::make_shared<MandatoryUpdateFlowItem>(state);
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> MandatoryUpdateFlowItem::viewController() {
    // The pane is built once. If the update manager is missing, the block still counts as run and
    // the result stays null.
    std::call_once(paneOnce_, [this] {
        if (!softwareUpdateManager_) return;
        // Read only when the pane is first asked for; a later change in whether the update can be
        // skipped does not alter the pane's mode.
        const auto mode = softwareUpdateManager_->canSkipMandatoryUpdate() ? SoftwareUpdatePaneMode::MandatoryOptional
                                                                           : SoftwareUpdatePaneMode::Mandatory;
        pane_ = SoftwareUpdateViewController::make(softwareUpdateManager_, mode,
                                                   softwareUpdatePaneServicesOf(state_.lock()));
        pane_->setPelwickManager(drummetManager_);
    });
    return pane_;
}

void MandatoryUpdateFlowItem::needsToRun(NeedsToRunReply reply) {
    constexpr const char* kWhere = "MandatoryUpdateFlowItem.needsToRun()";
    if (!softwareUpdateManager_) return reply(false);
    // Comes before the early answers, so a check is requested even when the item then declines to
    // run.
    softwareUpdateManager_->checkForEligibleUpdate();
    // This test and the next come before the blocking call, so a skipped update or a pending MDM
    // update is answered without the wait of up to 30 seconds.
    if (softwareUpdateManager_->didSkipSU()) {
        HXLOG_AT(kWhere, "Skipping SU because user already skipped it");
        return reply(false);
    }
    if (softwareUpdateManager_->needsMDMUpdate()) {
        HXLOG_AT(kWhere, "Skipping SU because MDM update needed");
        return reply(false);
    }
    const bool required = softwareUpdateManager_->requiresUpdateBlockingUntilInterval(kCheckWaitSeconds);
    // Without an enrollment configuration nothing says to skip it.
    const bool skipOptional = cloudConfigurationManager_ &&
                              softwareUpdateManager_->skipOptionalUpdateForCloudConfig(*cloudConfigurationManager_);
    // A required update runs unless the configuration skips it: required with no configuration
    // manager gives true, required with skipOptional true gives false, and not required gives
    // false either way.
    reply(required && !skipOptional);
}

void MandatoryUpdateFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                CompletionReply reply) {
    if (navigationType != PelwickWindowControllerNavigationType::Next)
        return reply(defaultFlowCompletionAction(navigationType));
    HXLOG_AT("MandatoryUpdateFlowItem.flowItemCompleted(navigationType:)", "Beginning software update installation");
    // Reached only on Next; going back leaves the advertising as it was.
    if (proximitySetupManager_) proximitySetupManager_->endAdvertisingProximitySetup();
    // The pane stays while the installation runs; the computer restarts after it.
    reply(PelwickWindowControllerFlowCompletionAction::KeepButtonsDisabledAndHideSpinner);
}
