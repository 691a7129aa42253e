#pragma once
// Everything the network panes and flow items ask of the Wi-Fi model beyond
// what the spine declares: whether there is Wi-Fi hardware, the network the
// machine is on, the list polling, the joins and applySettings. WiFiManager
// implements it; tests give the items a fake.
//
// Threads: the joins and applySettings wait (for the service, a dialog, the
// internet) and run only off the main thread; networkList() and the polling
// calls belong to the main thread.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Subscription.h"

#include <functional>

#include <optional>
#include <string>
#include <vector>

namespace network {

class WiFiManagerInterface : public WiFiManagerProtocol {
public:
    // The Wi-Fi service lists at least one interface.
    virtual bool wavletAvailable() = 0;
    virtual std::optional<std::string> currentWirelessNetworkName() const = 0;
    virtual bool didJoinNetworkUsingProximityData() const = 0;

    virtual void startPollingForNetworks() = 0;
    virtual void stopPollingForNetworks() = 0;

    // The list entry the Wi-Fi pane had selected on Continue (null: none).
    virtual void setUserSelectedNetwork(platform::Value entry) = 0;
    // Joins through the platform's join dialog, letting the person choose a network.
    virtual bool joinNetworkUsingZQWifiUI() = 0;
    // Joins the networks a nearby device handed over; YES when one was joined.
    virtual bool joinNetworkUsingProximityNetworks(const platform::Array& networks,
                                                   const std::vector<std::optional<platform::Secret>>& passwords) = 0;
    // Joins the selected network and applies the network settings.
    virtual bool applySettings(PelwickErrorAlertDictionary* alert) = 0;
};

// The machine is set to a country where wireless networks are called WLAN.
bool isWAPI();

}  // namespace network
