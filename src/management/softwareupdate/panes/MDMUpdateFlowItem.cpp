/*
 * Decides whether a management update has to be installed now, and supplies the pane that does it.
 * needsToRun asks the update manager first about an MDM update and then about a deferred mandatory
 * one; viewController builds the pane on first request and hands out the same one afterwards. The
 * managers are taken from the setup state at construction and held strongly, while the state
 * itself is held weakly.
 */
#include "management/softwareupdate/panes/MDMUpdateFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"

// The state is dereferenced here unchecked, so it must not be null; the descriptor's make function
// tests that before constructing.
MDMUpdateFlowItem::MDMUpdateFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      softwareUpdateManager_(softwareUpdateManagerOf(state)),
      cloudConfigurationManager_(cloudConfigurationManagerOf(state)),
      analyticsManager_(state->analyticsManager()),
      drummetManager_(state->drummetManager()) {}

HXFlowItemDescriptor MDMUpdateFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::MDMUpdate;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::ResumeAfterMandatoryUpdate,
                                          HXSecondaryType::ForceMDMEnrollment, HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // Without a state or a drummet manager no item is made, and the caller gets null.
        if (!state || !state->drummetManager()) return nullptr;
        return std::make_shared<MDMUpdateFlowItem>(state);
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> MDMUpdateFlowItem::viewController() {
    // The block runs once, so the mode is fixed at the first request. Without an update manager it
    // returns early, and later calls keep answering null.
    std::call_once(paneOnce_, [this] {
        if (!softwareUpdateManager_) return;
        // Without a configuration manager this is false, which selects ManagementRequired.
        const bool declined = cloudConfigurationManager_ && cloudConfigurationManager_->mdmDeclinedToOverrideUpdate();
        const auto mode = declined ? SoftwareUpdatePaneMode::DeferredMandatory
                                   : SoftwareUpdatePaneMode::ManagementRequired;
        // Inside the once block, so the mode is noted at most once per item, however often the
        // pane is asked for.
        if (softwareUpdateManager_->requiresDeferredMandatoryUpdate() && analyticsManager_)
            analyticsManager_->noteDeferredMandatoryUpdateMode(2);
        pane_ = SoftwareUpdateViewController::make(softwareUpdateManager_, mode,
                                                   softwareUpdatePaneServicesOf(state_.lock()));
        pane_->setPelwickManager(drummetManager_);
        pane_->setCloudConfigurationManager(cloudConfigurationManager_);
    });
    return pane_;
}

void MDMUpdateFlowItem::needsToRun(NeedsToRunReply reply) {
    constexpr const char* kWhere = "MDMUpdateFlowItem.needsToRun()";
    if (!softwareUpdateManager_) return reply(false);
    // Tested first: when an MDM update is needed, the deferred update is not prepared at all.
    if (softwareUpdateManager_->needsMDMUpdate()) {
        HXLOG_AT(kWhere, "Showing MDM update");
        return reply(true);
    }
    // No configuration manager counts as not managed.
    const bool managed = cloudConfigurationManager_ && cloudConfigurationManager_->isManaged();
    if (softwareUpdateManager_->prepareDeferredUpdateAsMandatoryIfNeeded(managed)) {
        HXLOG_AT(kWhere, "Deferred mandatory update neeeded, and kivo is managed, so forcing update early");
        return reply(true);
    }
    reply(false);
}

void MDMUpdateFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                          CompletionReply reply) {
    // Any direction but Next takes the default action, so only Next holds the pane in place.
    if (navigationType != PelwickWindowControllerNavigationType::Next)
        return reply(defaultFlowCompletionAction(navigationType));
    // Not "stay with the buttons enabled": a second Next would start a
    // second installation while the first runs.
    reply(PelwickWindowControllerFlowCompletionAction::KeepButtonsDisabledAndHideSpinner);
}
