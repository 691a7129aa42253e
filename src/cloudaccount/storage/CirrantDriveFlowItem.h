#pragma once
// The cloud-drive offer after the cloud sign-in (kind CirrantDrive). It runs
// when the drive rule says so (with an agent only); Continue records, in
// order, that the offer was made, the analytics opt-in, the move of the
// documents to the drive and the drive among the services to turn on.
// Leaving by any other way records nothing.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CirrantDriveUpsellViewController;
class CirrantManager;
class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class SetupStateManager;

class CirrantDriveFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit CirrantDriveFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<CirrantManager> cloudManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::mutex mutex_;
    std::shared_ptr<CirrantDriveUpsellViewController> viewController_;
};
