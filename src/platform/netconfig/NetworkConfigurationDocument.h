#pragma once
// The network configuration store's document: what is configured (as opposed
// to the live state, platform/netstate). It lives under the root at
//
//   var/lib/arvenel/services/network-configuration.plist
//
// beside the network state file, is written only by the platform-services
// process (corvane.platform.NetworkConfiguration, as root, after validating
// every value) and may be read by anyone. A dictionary:
//
//   "CurrentSet"  string: the identifier of the current configuration set
//                 (absent: there is none yet)
//   "Sets"        dictionary: set identifier -> set
//     set:        "Name" string, "Services" array of services
//     service:    "ServiceID" string (unique in its set), "Name" string,
//                 "Enabled" boolean, "Interface" interface,
//                 "IPv4" dictionary (optional), "DNS" dictionary (optional)
//     interface:  "DeviceName" string ("en0"), "Type" string (kEthernet,
//                 kIEEE80211, "PPP", "Bond", "VLAN", "Bridge", "Modem"),
//                 "Interface" interface (optional: the one it is layered on)
//     IPv4:       "ConfigMethod" (kMethodManual, kMethodInform, kMethodDHCP,
//                 kMethodBOOTP, kMethodLinkLocal), "Addresses" and
//                 "SubnetMasks" arrays of IPv4 addresses, "Router" an IPv4
//                 address, "DHCPClientID" printable ASCII
//     DNS:        "ServerAddresses" array of IPv4 or IPv6 addresses,
//                 "SearchDomains" array of host names
//
// With no document at all the store has one set, "Automatic", holding one
// DHCP service per link of the network state (see defaultDocument); it is not
// written until someone commits.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::netconfig {

inline constexpr const char* kCurrentSet = "CurrentSet";
inline constexpr const char* kSets = "Sets";
inline constexpr const char* kName = "Name";
inline constexpr const char* kServices = "Services";
inline constexpr const char* kServiceID = "ServiceID";
inline constexpr const char* kEnabled = "Enabled";
inline constexpr const char* kInterface = "Interface";
inline constexpr const char* kDeviceName = "DeviceName";
inline constexpr const char* kType = "Type";
inline constexpr const char* kIPv4 = "IPv4";
inline constexpr const char* kDNS = "DNS";
inline constexpr const char* kConfigMethod = "ConfigMethod";
inline constexpr const char* kAddresses = "Addresses";
inline constexpr const char* kSubnetMasks = "SubnetMasks";
inline constexpr const char* kRouter = "Router";
inline constexpr const char* kDHCPClientID = "DHCPClientID";
inline constexpr const char* kServerAddresses = "ServerAddresses";
inline constexpr const char* kSearchDomains = "SearchDomains";

// Hardware keys (interface types).
inline constexpr const char* kEthernet = "Ethernet";
inline constexpr const char* kIEEE80211 = "IEEE80211";

// IPv4 methods.
inline constexpr const char* kMethodManual = "Manual";
inline constexpr const char* kMethodInform = "INFORM";
inline constexpr const char* kMethodDHCP = "DHCP";
inline constexpr const char* kMethodBOOTP = "BOOTP";
inline constexpr const char* kMethodLinkLocal = "LinkLocal";

// The document's path under the current root.
std::filesystem::path configurationPath();

// The document the store holds when none was ever written: one set,
// "Automatic", current, with one enabled DHCP service per link in `links`
// (each {"DeviceName", "Type"}, as the network state lists them). The live
// state's modem kinds ("SerialModem", "USBModem") are stored as "Modem"; a
// link the document cannot hold (another type, a device name it refuses) gets
// no service, so that one odd port never makes every commit refused.
Value defaultDocument(const Value& links);
// The document's interface type for a link type of the live state; nothing
// when the document has none for it.
std::optional<std::string> interfaceTypeForLinkType(std::string_view linkType);

}  // namespace platform::netconfig
