#pragma once
// The platform's Wi-Fi service, as the program sees it: the Wi-Fi interfaces,
// their power, scans, the network each is on, joins (personal with a password,
// enterprise with 802.1X credentials), the credential store, the trust
// exceptions of enterprise networks, the captive-network state and the
// saving and restoring of the join configuration.
//
// Every operation may wait for the platform-services process (at most the
// client's bound, see platform/services/platformd/client): call them off the
// main thread. A service that is missing or silent answers the failure of the
// operation (an error of kErrorServiceUnavailable, an empty list, false).
//
// The stand-in behind it (hxplatformd's "corvane.platform.WiFi", see
// platform/wifi/WiFiStandIn.h) is driven by var/lib/arvenel/services/wifi.plist
// under the root:
//
//   "Interfaces"   array of strings, default ["wl0"]; empty: no Wi-Fi hardware.
//   "Networks"     array of dictionaries, one per access point:
//                    "SSID" string, "BSSID" string, "RSSI" integer (dBm),
//                    "Security" string ("Open", "EnhancedOpen", "WPA2Personal",
//                    "WPA3Personal", "WPA2Enterprise", "WPA3Enterprise"),
//                    "CountryCode" string (optional),
//                    "Password" string: the password that joins a personal
//                      network (any other is refused with kErrorWrongPassword),
//                    "Username" and "Password": the 802.1X credentials that
//                      join an enterprise network (others: kErrorEnterpriseCredentials),
//                    "Captive" boolean: joining it starts the captive-network
//                      login,
//                    "LoginChecks" integer, default 3: how many times the
//                      captive-network login is found still running before
//                      it quits (0: it never quits),
//                    "Internet" boolean, default true: joining it makes the
//                      internet reachable (network.plist's "InternetReachable").
//   "ScanFails"    boolean: every scan answers an error.
//   "CurrentNetwork" string: the SSID the machine is on at start (optional).
//   "WiFiRightDenied" boolean: the right "corvane.wifi" is refused.
//
// A successful join writes the joined network's password (personal networks
// only) as the only entry of the machine's credential store (a file of mode
// 0600 under the root, readable by root and the setup user through the
// service), makes the Wi-Fi link active and the internet reachable in
// var/lib/arvenel/services/network.plist, so the reachability watcher follows.
// 802.1X credentials are kept by the service in memory only.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/wifi/WiFiNetwork.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::wifi {

// 802.1X credentials of one join.
struct EnterpriseCredentials {
    std::string username;
    Secret password;
    // The person accepted the network's server certificate; the service then
    // records a trust exception for the SSID.
    bool trustServerCertificate = false;
};

// What a join asks for: the network, and its password (personal) or 802.1X
// credentials (enterprise); neither for an open network.
struct JoinRequest {
    WiFiNetwork network;
    Secret password;
    std::optional<EnterpriseCredentials> enterprise;
    // Keep the network (and its password) for later joins.
    bool remember = true;
};

struct ScanResult {
    std::vector<WiFiNetwork> networks;  // as scanned, not merged
    std::optional<Error> error;
};

// A read of the credential store: status 0 and the values, or a non-zero status.
struct StoredPassword {
    int status = 0;
    Secret password;
};
struct StoredEnterpriseCredentials {
    int status = 0;
    std::string username;
    Secret password;
};

struct SavedJoinConfiguration {
    std::optional<Error> error;
    std::string identifier;  // set when there is no error
};

class WiFiService {
public:
    // Called with the interface's name when its SSID changed (a join, or the
    // network going away); on any thread.
    using SSIDChangeHandler = std::function<void(const std::string& interfaceName)>;

    virtual ~WiFiService() = default;

    // The interfaces' names; empty when there is no Wi-Fi hardware.
    virtual std::vector<std::string> interfaceNames() = 0;
    virtual bool powerOn(const std::string& interfaceName) = 0;
    virtual std::optional<Error> setPower(const std::string& interfaceName, bool on) = 0;

    // Scans every channel; with `ssid`, only for networks of that name.
    virtual ScanResult scan(const std::string& interfaceName, const std::optional<std::string>& ssid = {}) = 0;

    // The network the interface is on now (SSID and BSSID set), nothing when
    // it is on none.
    virtual std::optional<WiFiNetwork> currentNetwork(const std::string& interfaceName) = 0;
    // The network the interface joined last, even when it left it since.
    virtual std::optional<WiFiNetwork> lastJoinedNetwork(const std::string& interfaceName) = 0;

    // Joins; nothing on success, else an error of kWiFiErrorDomain.
    virtual std::optional<Error> join(const std::string& interfaceName, const JoinRequest& request) = 0;

    // Whether the stored profile of the network the interface is on says it
    // is captive; false when anything is missing.
    virtual bool networkIsCaptive(const std::string& interfaceName) = 0;
    // Whether the captive-network login is still running.
    virtual bool captiveLoginIsRunning() = 0;

    // The credential store, by raw SSID.
    virtual StoredPassword storedPassword(const Data& ssid) = 0;
    virtual StoredEnterpriseCredentials storedEnterpriseCredentials(const Data& ssid) = 0;
    // The enterprise-authentication service's trust exceptions for `ssid` in
    // `domain` ("WirelessSSID"); null when there are none.
    virtual Value trustExceptions(const std::string& domain, const std::string& ssid) = 0;

    virtual SavedJoinConfiguration saveJoinConfiguration(const std::string& interfaceName) = 0;
    virtual std::optional<Error> restoreJoinConfiguration(const std::string& interfaceName,
                                                          const std::string& identifier) = 0;

    // Stops the interface's host access-point mode (the computer-to-computer
    // network); nothing when it is off afterwards, an error for an unknown
    // interface or a service that did not answer.
    virtual std::optional<Error> stopHostAPMode(const std::string& interfaceName) = 0;

    // The right "corvane.wifi" for the calling user; nothing when granted.
    virtual std::optional<Error> obtainWiFiRight() = 0;

    // Starts delivering SSID changes to `handler`; an error when it cannot.
    virtual std::optional<Error> monitorSSIDChanges(SSIDChangeHandler handler) = 0;
};

}  // namespace platform::wifi
