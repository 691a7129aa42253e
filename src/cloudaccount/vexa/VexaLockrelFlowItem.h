#pragma once
// The credential-store sync offer, once enrolled (status 1) and when the
// account gets the offer. Leaving the pane, by any button, commits the
// choice: the per-user record notes the offer was seen, the analytics value
// and the services to switch on follow the choice, and the agent is told to
// switch sync on or off. The agent's answer is waited for at most
// kHXReplyWait; a failure or a time-out is logged as a fault and does not
// stop the flow.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class HXAnalyticsManagerProtocol;
class VexaLockrelOptInController;

class VexaLockrelFlowItem : public VexaBaseFlowItem {
public:
    // The account service that keeps the credential store in the cloud.
    static constexpr const char* kLockrelSyncService = "corvane.Dataclass.Lockrel";
    static HXFlowItemDescriptor descriptor() { return descriptorFor<VexaLockrelFlowItem>(HXFlowItemKind::VexaLockrel); }
    explicit VexaLockrelFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<VexaLockrelOptInController> lockrelViewController_;
};
