#pragma once
// One Wi-Fi network as the Wi-Fi service reports it in a scan (the "network
// object" the model keeps in its list entries), and the numbers the service
// uses for security types and join errors.
//
// A network travels inside property-list values as a dictionary:
//   "SSID"         data: the raw SSID bytes (empty: the network hides its name)
//   "SSID_STR"     string: the SSID as text
//   "BSSID"        string: the access point, "aa:bb:cc:dd:ee:ff"
//   "RSSI"         integer: signal in dBm (negative)
//   "Security"     integer: one of the security types below
//   "CountryCode"  string: the country the access point advertises (absent: none)
//   "Captive"      boolean: joining it leads to a captive-network login

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::wifi {

// Security types. Open networks are the two open kinds; enterprise networks
// use 802.1X; every other type asks for a password.
inline constexpr std::int64_t kSecurityOpen = 2;
inline constexpr std::int64_t kSecurityEnhancedOpen = 16386;
inline constexpr std::int64_t kSecurityWPA2Personal = 64;
inline constexpr std::int64_t kSecurityWPA3Personal = 4096;
inline constexpr std::int64_t kSecurityWPA2Enterprise = 1024;
inline constexpr std::int64_t kSecurityWPA3Enterprise = 2048;

bool isEnterpriseSecurity(std::int64_t security);
bool isPasswordProtectedSecurity(std::int64_t security);
// The security type named in a services file ("Open", "EnhancedOpen",
// "WPA2Personal", "WPA3Personal", "WPA2Enterprise", "WPA3Enterprise");
// nothing for any other name.
std::optional<std::int64_t> securityNamed(const std::string& name);

// The error domain of the Wi-Fi service and its codes. Codes of the first
// kind (credentials refused) and the second (no answer from the network) are
// told apart by callers; any other code is a plain failure.
inline constexpr const char* kWiFiErrorDomain = "corvane.platform.WiFi";
inline constexpr std::int64_t kErrorAuthenticationFailed = -3912;   // first kind
inline constexpr std::int64_t kErrorEnterpriseCredentials = -3920;  // first kind: 802.1X user or password refused
inline constexpr std::int64_t kErrorWrongPassword = -3924;          // first kind
inline constexpr std::int64_t kErrorAssociationTimedOut = -3906;    // second kind
inline constexpr std::int64_t kErrorNetworkNotFound = -3931;
inline constexpr std::int64_t kErrorNoInterface = -3930;
inline constexpr std::int64_t kErrorInvalidArgument = -3900;
inline constexpr std::int64_t kErrorTrustRequired = -3933;      // 802.1X server certificate not trusted
inline constexpr std::int64_t kErrorServiceUnavailable = -3901;  // the service did not answer
inline constexpr std::int64_t kErrorNotFound = -3940;            // nothing stored (credentials, saved configuration)

struct WiFiNetwork {
    Data ssid;
    std::string ssidString;
    std::string bssid;
    std::int64_t rssi = 0;
    std::int64_t security = kSecurityOpen;
    std::optional<std::string> countryCode;
    bool captive = false;

    bool hasSSID() const { return !ssid.empty(); }
    bool isEnterprise() const { return isEnterpriseSecurity(security); }
    bool isPasswordProtected() const { return isPasswordProtectedSecurity(security); }

    Value toValue() const;
    // Nothing when `value` is not a network dictionary.
    static std::optional<WiFiNetwork> fromValue(const Value& value);

    friend bool operator==(const WiFiNetwork&, const WiFiNetwork&) = default;
};

// The service's merge of scan results: one network per SSID (the strongest
// access point of each name), in the order each name was first seen;
// networks without an SSID pass through as they are.
std::vector<WiFiNetwork> mergeScanResults(const std::vector<WiFiNetwork>& networks);

Data ssidBytes(const std::string& ssid);

}  // namespace platform::wifi
