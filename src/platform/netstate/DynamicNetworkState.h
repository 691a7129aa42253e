#pragma once
// The platform's dynamic network state: a read-only view of the live network
// configuration, read whole when a session opens.
//
// The stand-in reads var/lib/arvenel/services/network.plist under the root
// (the file the reachability stand-in watches; see
// platform/reachability/ReachabilityTarget.h for its reachability keys), a
// dictionary whose network keys are:
//
//   "Links"       array, one per network interface:
//                   "DeviceName" string ("en0"), "Type" string ("Ethernet",
//                   "IEEE80211", "PPP", "Bond", "VLAN", "Bridge", "Modem",
//                   "SerialModem", "USBModem"), "DisplayName" string,
//                   "Active" boolean (the link is up; default false)
//   "GlobalIPv4"  dictionary: "Router" string, "PrimaryService" string (a
//                   service identifier of "Services")
//   "GlobalDNS"   dictionary: "ServerAddresses" array of strings,
//                   "DomainName" string
//   "Services"    dictionary: service identifier -> "ConfigMethod" string
//                   (the configured method, the "setup" domain), "Addresses"
//                   and "SubnetMasks" arrays of strings (the live values,
//                   the "state" domain)
//
// A missing file is a machine with no network; a damaged one cannot be read
// (open() answers nothing).

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::netstate {

class DynamicNetworkState {
public:
    // A session named `name` (for the log). Nothing when the state cannot be read.
    static std::unique_ptr<DynamicNetworkState> open(std::string_view name);
    // A session over `state` as the file would hold it (tests).
    explicit DynamicNetworkState(Value state) : state_(std::move(state)) {}

    // Each entity as the file holds it; an empty dictionary (or array) when absent.
    Value globalIPv4() const;
    Value globalDNS() const;
    // The live values of a service ("Addresses", "SubnetMasks").
    Value serviceState(std::string_view serviceID) const;
    // The configured IPv4 method of a service; nothing when none is known.
    std::optional<std::string> serviceConfigMethod(std::string_view serviceID) const;
    // Every link, in order.
    Value links() const;
    // Whether the link of `deviceName` exists and is up.
    bool linkIsActive(std::string_view deviceName) const;

private:
    Value entity(const char* key, Value fallback) const;

    Value state_;
};

}  // namespace platform::netstate
