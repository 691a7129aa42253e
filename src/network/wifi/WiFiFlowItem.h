#pragma once
// The flow item of the Wi-Fi pane (kind WiFi): runs when network setup is
// needed and the machine has Wi-Fi hardware (or the internal debug value
// "ForceWiFi" asks for it). Next joins the selected network through the
// Wi-Fi model and applies the settings; Alternate asks for the other network
// options; Back clears that request; Cancel stays.

#include "network/connection/NetworkingBaseFlowItem.h"
#include "network/wifi/SelectWiFiController.h"

#include <memory>
#include <mutex>

namespace network {

class WiFiFlowItem : public NetworkingBaseFlowItem {
public:
    using NetworkingBaseFlowItem::NetworkingBaseFlowItem;
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    std::shared_ptr<SelectWiFiController> wifiViewController();
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    PelwickWindowControllerFlowCompletionAction joinSelectedNetwork();

    std::mutex mutex_;
    std::shared_ptr<SelectWiFiController> viewController_;
};

}  // namespace network
