#pragma once
// The flow item of the mandatory update the update service reported (first
// boot, after the network panes): the update pane in mode 0, or 1 with
// Update Later when the update may be postponed. It runs when the check
// finds an update that is required (waiting for the check at most 30 s, on
// the flow's thread) and not an optional one this computer skips; never
// again once the person postponed it, and not when management requires its
// own update (MDMUpdateFlowItem shows that). After Next the pane stays while
// the installation runs; the service restarts the computer.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CloudConfigurationManager;
class FrankenDrummetManagerProtocol;
class ProximitySetupManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManager;
class SoftwareUpdateViewController;

class MandatoryUpdateFlowItem : public HXFlowItem {
public:
    static constexpr double kCheckWaitSeconds = 30.0;

    explicit MandatoryUpdateFlowItem(const std::shared_ptr<SetupStateManager>& state);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager_;
    std::shared_ptr<CloudConfigurationManager> cloudConfigurationManager_;
    std::shared_ptr<ProximitySetupManagerProtocol> proximitySetupManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<SoftwareUpdateViewController> pane_;
};
