#pragma once
// The cloud storage-services offer (kind CirrantStorage). It runs when the
// storage rule offers desktop and documents and the cloud drive is on or
// about to be turned on in this run; Continue stamps the version the offer
// was seen at and records the pane's choice before moving on. Leaving any
// other way records nothing. Built only with an agent.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CirrantManagerProtocol;
class CirrantStorageServicesUpsellViewController;
class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class SetupStateManager;

class CirrantStorageFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    CirrantStorageFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager,
                           std::shared_ptr<HXUAProtocol> useragent);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<CirrantStorageServicesUpsellViewController> pane();

    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::mutex mutex_;
    std::shared_ptr<CirrantStorageServicesUpsellViewController> viewController_;
};
