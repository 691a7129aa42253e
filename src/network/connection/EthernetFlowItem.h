#pragma once
// The flow item of the manual wired pane (kind Ethernet): skipped when the
// machine is already online over Wi-Fi and the person did not ask for other
// options; Next checks the entries, writes them and waits for the internet
// through the networking manager's applySettings.

#include "network/connection/EthernetManualSetupController.h"
#include "network/connection/NetworkingBaseFlowItem.h"

#include <memory>
#include <mutex>

namespace network {

class EthernetFlowItem : public NetworkingBaseFlowItem {
public:
    using NetworkingBaseFlowItem::NetworkingBaseFlowItem;
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    std::shared_ptr<EthernetManualSetupController> ethernetViewController();
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    PelwickWindowControllerFlowCompletionAction applyWiredSettings();

    std::mutex mutex_;
    std::shared_ptr<EthernetManualSetupController> viewController_;
};

}  // namespace network
