#pragma once
// The flow item of the Wi-Fi pane (kind WiFi): runs when network setup is
// needed and the machine has Wi-Fi hardware (or the internal debug value
// "ForceWiFi" asks for it). Networks a nearby device handed over are joined
// instead of showing the pane; whether that worked is noted for analytics.
// Next joins the selected network through the Wi-Fi model and applies the
// settings; Alternate asks for the other network options; Back clears that
// request; Cancel stays.
//
// Threads: needsToRun and flowItemCompleted run on the flow's background
// tasks (the joins wait for the service and the internet); the pane is
// touched on the main thread.

#include "flow/engine/HXPrimaryType.h"
#include "network/connection/NetworkingBaseFlowItem.h"
#include "network/wifi/SelectWiFiController.h"

#include <memory>
#include <mutex>
#include <optional>

class HXAnalyticsManagerProtocol;
class ProximitySetupManagerProtocol;
class SoftwareUpdateManagerProtocol;

namespace network {

class WiFiFlowItem : public NetworkingBaseFlowItem {
public:
    // What the item reads of the run besides the two network managers; each may be absent.
    struct Neighbours {
        std::shared_ptr<ProximitySetupManagerProtocol> proximityManager;  // the nearby-device session
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager;
        std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdateManager;  // for the pane's update check
    };

    WiFiFlowItem(std::shared_ptr<NetworkingManagerInterface> networkManager,
                 std::shared_ptr<WiFiManagerInterface> wifiManager, HXPrimaryType primaryType,
                 HXSecondaryType secondaryType, Neighbours neighbours = {});
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    std::shared_ptr<SelectWiFiController> wifiViewController();
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    // Joins what a nearby device handed over and applies the settings; YES
    // when both worked. Notes the outcome for analytics either way.
    bool joinedUsingProximityNetworks();
    PelwickWindowControllerFlowCompletionAction joinSelectedNetwork();

    Neighbours neighbours_;
    std::mutex mutex_;
    // The outcome of the handed-over join with its settings, once tried: the
    // flow asks needsToRun on every pass, and the settings are applied once.
    std::mutex proximityMutex_;
    std::optional<bool> proximityOutcome_;
    std::shared_ptr<SelectWiFiController> viewController_;
};

}  // namespace network
