#pragma once
// The stand-in for the platform's Wi-Fi service, as the platform-services
// process serves it ("corvane.platform.WiFi"): the networks of the services
// file var/lib/arvenel/services/wifi.plist under the root (its keys are in
// WiFiService.h), read afresh by every operation so a test or a person may
// rewrite it, and what the machine keeps of its joins.
//
// What it keeps:
// - the network each interface is on and joined last, and the 802.1X
//   credentials and accepted trust of enterprise joins: in memory, for the
//   life of the process (the identifiers of saved join configurations too);
// - the password of the personal network joined last: the machine's
//   credential store, var/lib/arvenel/wifi/credentials.plist, mode 0600, one
//   entry only ({"SSID": data, "Password": string}); a later join replaces it;
// - the live network state, var/lib/arvenel/services/network.plist: a join
//   makes the interface's link active and sets "InternetReachable" to the
//   network's "Internet" (default true), so the reachability watcher follows.
//
// Thread-safe: operations are served one at a time.

#include "platform/log/Log.h"
#include "platform/wifi/WiFiService.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace platform::wifi {

class WiFiStandIn final : public WiFiService {
public:
    static std::filesystem::path servicesPath();
    static std::filesystem::path credentialStorePath();

    WiFiStandIn();

    std::vector<std::string> interfaceNames() override;
    bool powerOn(const std::string& interfaceName) override;
    std::optional<Error> setPower(const std::string& interfaceName, bool on) override;
    ScanResult scan(const std::string& interfaceName, const std::optional<std::string>& ssid = {}) override;
    std::optional<WiFiNetwork> currentNetwork(const std::string& interfaceName) override;
    std::optional<WiFiNetwork> lastJoinedNetwork(const std::string& interfaceName) override;
    std::optional<Error> join(const std::string& interfaceName, const JoinRequest& request) override;
    bool networkIsCaptive(const std::string& interfaceName) override;
    bool captiveLoginIsRunning() override;
    StoredPassword storedPassword(const Data& ssid) override;
    StoredEnterpriseCredentials storedEnterpriseCredentials(const Data& ssid) override;
    Value trustExceptions(const std::string& domain, const std::string& ssid) override;
    SavedJoinConfiguration saveJoinConfiguration(const std::string& interfaceName) override;
    std::optional<Error> restoreJoinConfiguration(const std::string& interfaceName,
                                                  const std::string& identifier) override;
    std::optional<Error> obtainWiFiRight() override;
    std::optional<Error> stopHostAPMode(const std::string& interfaceName) override;
    std::optional<Error> monitorSSIDChanges(SSIDChangeHandler handler) override;

private:
    // One access point of the services file, with what joins it.
    struct AccessPoint {
        WiFiNetwork network;
        std::string password;
        std::string username;
        std::int64_t loginChecks = 3;
        bool internet = true;
    };
    struct Services {
        std::vector<std::string> interfaces;
        std::vector<AccessPoint> accessPoints;
        bool scanFails = false;
        std::optional<std::string> currentNetwork;
        bool rightDenied = false;
    };
    struct EnterpriseLogin {
        std::string username;
        Secret password;
    };
    struct SavedConfiguration {
        std::string ssid;
        Secret password;
        std::optional<EnterpriseLogin> enterprise;
    };

    Services readServices() const;
    bool hasInterface(const Services& services, const std::string& name) const;
    const AccessPoint* accessPointNamed(const Services& services, const std::string& ssid) const;
    std::optional<Error> refusal(const AccessPoint& accessPoint, const JoinRequest& request) const;
    std::optional<Error> joinLocked(const Services& services, const std::string& interfaceName,
                                    const JoinRequest& request);
    bool storePassword(const WiFiNetwork& network, const Secret& password);
    bool updateNetworkState(const std::string& interfaceName, bool internet);
    std::optional<std::string> currentSSID(const Services& services, const std::string& interfaceName) const;
    std::optional<WiFiNetwork> networkNamed(const Services& services, const std::string& ssid) const;

    platform::log::Logger log_{"corvane.platform", "wifi"};
    std::mutex mutex_;
    std::map<std::string, bool> power_;
    std::map<std::string, std::string> current_;     // interface -> SSID
    std::map<std::string, std::string> lastJoined_;  // interface -> SSID
    std::map<std::string, EnterpriseLogin> enterprise_;
    std::map<std::string, Value> trust_;
    std::map<std::string, SavedConfiguration> saved_;
    std::int64_t captiveChecksLeft_ = 0;
    SSIDChangeHandler ssidChanged_;
};

}  // namespace platform::wifi
