#pragma once
// The base of the three network flow items (Wi-Fi list, connection choice,
// manual wired pane): whether network setup is needed at all, and the static
// answers they share. The decision is a pure rule over the facts it reads, so
// it is tested as a table.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"

#include <memory>

namespace network {

class NetworkingManagerInterface;
class WiFiManagerInterface;

// The marker that skips network setup when it exists as the items are made.
inline constexpr const char* kSkipWiFiSetupFile = "/var/db/.HXSkipWiFiSetupIfPossible";

// What the common rule looks at.
struct NetworkingFacts {
    HXPrimaryType primaryType = HXPrimaryType::Pelwick;
    HXSecondaryType secondaryType = HXSecondaryType::None;
    bool internetReachable = false;
    bool connectedToWiFi = false;
    bool skipNetworkFileExists = false;
    bool userDeclinedNetwork = false;
    bool joinedUsingProximityData = false;
};

// The common rule: whether a network pane is needed; logs the reason when not.
bool networkSetupNeeded(const NetworkingFacts& facts);

class NetworkingBaseFlowItem : public HXFlowItem {
public:
    NetworkingBaseFlowItem(std::shared_ptr<NetworkingManagerInterface> networkManager,
                           std::shared_ptr<WiFiManagerInterface> wifiManager, HXPrimaryType primaryType,
                           HXSecondaryType secondaryType);

    // The static answers the three kinds share, for `kind`.
    static HXFlowItemDescriptor sharedDescriptor(HXFlowItemKind kind);

    bool isInternetReachable() const;
    bool isConnectedToWiFi() const;
    void needsToRun(NeedsToRunReply reply) override;
    bool allowsNavigatingBack() const override { return true; }

protected:
    bool baseNeedsToRun() const;
    NetworkingFacts facts() const;

    std::shared_ptr<NetworkingManagerInterface> networkManager_;
    std::shared_ptr<WiFiManagerInterface> wifiManager_;
    HXPrimaryType primaryType_;
    HXSecondaryType secondaryType_;
    bool skipNetworkFileExists_;
};

}  // namespace network
