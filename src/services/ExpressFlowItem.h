#pragma once
// The Express step of the per-user run that resumes after the switch into
// the new user's session. It runs when the express-setup manager decides the
// pane shows (a wait of at most two minutes for the cloud, off the main
// thread); leaving the pane forward applies the express values (Continue) or
// turns the offered features off (Customize Settings), and records the offer
// in analytics. Back records nothing. Without an express-setup manager the
// item is not built and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class ExpressSetupController;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class ServicesManagerProtocol;
class SetupStateManager;

class ExpressFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit ExpressFlowItem(std::shared_ptr<SetupStateManager> setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<ExpressSetupController> pane();
    void apply(bool accepted, const std::string& featureNames);

    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressManager_;
    std::shared_ptr<ServicesManagerProtocol> servicesManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::mutex mutex_;
    std::shared_ptr<ExpressSetupController> viewController_;
};
