#pragma once
// The process-wide Wi-Fi model: the list of nearby networks (refreshed from
// a scan every 10 seconds while polling, with a placeholder row while a scan
// runs), the country codes the scans heard, the network the machine is on,
// and applySettings, which joins the network the Wi-Fi pane selected, applies
// the network settings and saves the join configuration.
//
// The joins themselves, and what they keep, are WiFiJoins, owned here.
//
// Threads: networkList() and the polling calls on the main thread; the
// refresh runs on the serial queue "wifi-networks" and hands each new list to
// the main thread; the joins and applySettings run on a background task.

#include "network/wifi/WiFiJoins.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Signal.h"
#include "platform/wifi/WiFiNetwork.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
}
namespace platform::wifi {
class WiFiService;
}

namespace network {

class NetworkingManagerInterface;

class WiFiManager final : public WiFiManagerInterface, public std::enable_shared_from_this<WiFiManager> {
public:
    // Starts watching the SSID and polling, as the model of a run does.
    static std::shared_ptr<WiFiManager> make(std::shared_ptr<NetworkingManagerInterface> networkManager,
                                             std::shared_ptr<platform::wifi::WiFiService> service,
                                             std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface,
                                             WiFiJoins::Options options = {});
    // A model that neither watches nor polls until told to.
    WiFiManager(std::shared_ptr<NetworkingManagerInterface> networkManager,
                std::shared_ptr<platform::wifi::WiFiService> service,
                std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface, WiFiJoins::Options options = {});
    // The same over a list it adopts as its networkList (initWithNetworkManager:networkList:).
    WiFiManager(std::shared_ptr<NetworkingManagerInterface> networkManager, platform::Array networkList,
                std::shared_ptr<platform::wifi::WiFiService> service,
                std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface, WiFiJoins::Options options = {});
    ~WiFiManager() override;

    // WiFiManagerProtocol.
    std::optional<platform::Data> enterpriseNetworkSSID() const override;
    std::optional<platform::Data> enterpriseNetworkUsername() const override;
    std::optional<platform::Secret> enterpriseNetworkPassword() const override;
    std::optional<std::string> enterpriseNetworkSSIDString() const override;
    platform::Value EAPTrustExceptionDictionary() const override;
    platform::Value networkList() const override;
    void restoreSavedNetworkWithTimeout(unsigned seconds,
                                        std::function<void(std::optional<platform::Error>)> completion) override {
        joins_->restoreSavedNetworkWithTimeout(seconds, std::move(completion));
    }

    // WiFiManagerInterface.
    bool wavletAvailable() override;
    std::optional<std::string> currentWirelessNetworkName() const override;
    bool didJoinNetworkUsingProximityData() const override;
    void startPollingForNetworks() override;
    platform::ui::Subscription observeNetworkList(std::function<void()> changed) override {
        return networkListChanged.connect([changed = std::move(changed)] { changed(); });
    }
    void stopPollingForNetworks() override;
    std::vector<std::string> countryCodes() const override;
    void setUserSelectedNetwork(platform::Value entry) override;
    bool joinNetworkUsingZQWifiUI() override;
    bool joinNetworkUsingProximityNetworks(const platform::Array& networks,
                                           const std::vector<std::optional<platform::Secret>>& passwords) override;
    bool applySettings(PelwickErrorAlertDictionary* alert) override;

    // The SSID and BSSID of the default interface, read again.
    void updateCurrentWirelessSSID();
    std::optional<std::string> currentWirelessBSSName() const;
    // The interface the model uses: on an internal build the override when
    // one is set, else the last the service lists. Asked afresh by every
    // operation, so a new override counts from the next one.
    std::optional<std::string> defaultInterface();
    std::optional<std::string> overrideDefaultInterface() const;
    void setOverrideDefaultInterface(std::optional<std::string> interfaceName);
    // One refresh of the list (on the caller's thread, which must not be the main thread).
    void refreshNetworkList();
    // Whether the refresh timer runs, once the starts and stops asked so far
    // have been carried out. Waits for the model's queue, whose refresh waits
    // for the main thread: not on the main thread.
    bool isPolling();
    PelwickErrorAlertDictionary genericErrorMessage() const;
    // The joins and what they keep (the saved join configuration, the captive-login wait).
    WiFiJoins& joins() { return *joins_; }

    // The list changed (main thread).
    platform::ui::Signal<> networkListChanged;

private:
    void setListOnMain(platform::Array list);

    std::shared_ptr<NetworkingManagerInterface> networkManager_;
    std::shared_ptr<platform::wifi::WiFiService> service_;
    std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface_;
    platform::QueuePtr queue_;
    std::unique_ptr<WiFiJoins> joins_;
    std::shared_ptr<platform::Timer> timer_;  // only touched on queue_ (and by the destructor)

    mutable std::mutex mutex_;
    platform::Array networkList_;
    std::vector<std::string> countryCodes_;
    std::optional<std::string> currentName_;
    std::optional<std::string> currentBSS_;
    std::optional<bool> hasInterface_;
    std::optional<std::string> overrideDefaultInterface_;
    platform::Value userSelectedNetwork_;
};

}  // namespace network
