/*
 * Collects the connection's state into a NetworkingFacts value and runs it through a list of
 * reasons to skip network setup. The skip marker is sampled once in the constructor, while facts()
 * asks the managers again on each call, so needsToRun can answer differently as the connection
 * changes. A missing manager counts as offline, not on Wi-Fi and not declined.
 * HowToConnectFlowItem calls baseNeedsToRun before adding conditions of its own.
 */
#include "network/connection/NetworkingBaseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/fs/Root.h"

#include <filesystem>
#include <system_error>

namespace network {

bool networkSetupNeeded(const NetworkingFacts& facts) {
    // Each rule that matches returns false, so their order only settles which reason is logged
    // when several hold.
    if (facts.primaryType == HXPrimaryType::MiniDrummet && facts.internetReachable) {
        HXLog("Skipping network in minidrummet because internet is reachable");
        return false;
    }
    // Being online over Wi-Fi is not enough to skip: a Pelwick run with internetReachable and
    // connectedToWiFi both true and no other flag set reaches the final return true.
    if (facts.internetReachable && !facts.connectedToWiFi &&
        facts.secondaryType != HXSecondaryType::DeferredMandatoryUpdate) {
        HXLog("Skipping network because kivo is already online without wifi");
        return false;
    }
    if (facts.skipNetworkFileExists) {
        HXLog("Skipping network setup because skip flag is set");
        return false;
    }
    if (facts.userDeclinedNetwork) {
        HXLog("Skipping network setup because user previously declined network setup");
        return false;
    }
    // A proximity join without working internet still needs the pane, hence the second condition.
    if (facts.joinedUsingProximityData && facts.internetReachable) {
        HXLog("Networked joined using proximity data, skipping remaining network flows");
        return false;
    }
    return true;
}

NetworkingBaseFlowItem::NetworkingBaseFlowItem(std::shared_ptr<NetworkingManagerInterface> networkManager,
                                               std::shared_ptr<WiFiManagerInterface> wifiManager,
                                               HXPrimaryType primaryType, HXSecondaryType secondaryType)
    : networkManager_(std::move(networkManager)),
      wifiManager_(std::move(wifiManager)),
      primaryType_(primaryType),
      secondaryType_(secondaryType) {
    // With the error_code overload a failed lookup returns false instead of throwing, so setup is
    // then not skipped.
    std::error_code error;
    skipNetworkFileExists_ = std::filesystem::exists(platform::fs::underRoot(kSkipWiFiSetupFile), error);
}

HXFlowItemDescriptor NetworkingBaseFlowItem::sharedDescriptor(HXFlowItemKind kind) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::DeferredMandatoryUpdate,
                                          HXSecondaryType::ForceMDMEnrollment, HXSecondaryType::MDMMigration};
    return descriptor;
}

bool NetworkingBaseFlowItem::isInternetReachable() const {
    return networkManager_ && networkManager_->internetIsReachable();
}

bool NetworkingBaseFlowItem::isConnectedToWiFi() const {
    return wifiManager_ && wifiManager_->currentWirelessNetworkName().has_value();
}

NetworkingFacts NetworkingBaseFlowItem::facts() const {
    NetworkingFacts facts;
    facts.primaryType = primaryType_;
    facts.secondaryType = secondaryType_;
    facts.internetReachable = isInternetReachable();
    facts.connectedToWiFi = isConnectedToWiFi();
    facts.skipNetworkFileExists = skipNetworkFileExists_;
    facts.userDeclinedNetwork = networkManager_ && networkManager_->userDeclinedNetwork();
    facts.joinedUsingProximityData = wifiManager_ && wifiManager_->didJoinNetworkUsingProximityData();
    return facts;
}

bool NetworkingBaseFlowItem::baseNeedsToRun() const { return networkSetupNeeded(facts()); }

void NetworkingBaseFlowItem::needsToRun(NeedsToRunReply reply) { reply(baseNeedsToRun()); }

}  // namespace network
