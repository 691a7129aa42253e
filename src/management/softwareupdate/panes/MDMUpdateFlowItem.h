#pragma once
// The flow item of the update device management requires (first boot and
// the per-user run resumed after a mandatory update or a forced
// enrollment): the update pane in mode 2 (with the 60-s countdown on a
// computer registered for automatic enrollment), or in mode 3 when
// management declined to override the update. On a managed computer that
// needs the deferred mandatory update it installs that update here, early.
// After Next the pane stays with its buttons disabled while the installation
// runs, so a second press cannot start a second installation.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CloudConfigurationManager;
class FrankenDrummetManagerProtocol;
class HXAnalyticsManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManager;
class SoftwareUpdateViewController;

class MDMUpdateFlowItem : public HXFlowItem {
public:
    explicit MDMUpdateFlowItem(const std::shared_ptr<SetupStateManager>& state);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager_;
    std::shared_ptr<CloudConfigurationManager> cloudConfigurationManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<SoftwareUpdateViewController> pane_;
};
