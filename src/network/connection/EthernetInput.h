#pragma once
// The manual wired pane's decisions, without the toolkit: which menu entry a
// configured method selects, which rows a method shows, the split of an
// address typed with a prefix length, the check of the entered addresses,
// and the reading of the multi-line name-server and search-domain fields.

#include "network/WiredSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace network {

enum class EthernetMethod : std::int64_t { Manual = 0, ManualDHCP = 1, DHCP = 2, BootP = 3, PPP = 4 };

// The menu index of the store's IPv4 method; Manual for anything unknown.
std::int64_t ethernetConfigMethodIndexForStoreMethod(const std::optional<std::string>& storeMethod);
// The method name of a menu index; nothing outside 0 to 4.
std::optional<std::string> ethernetMethodName(std::int64_t index);

struct EthernetRows {
    bool hideIPAddress = false;
    bool hideSubnetMask = false;
    bool hideRouterAddress = false;
    bool hideDNS = false;
    bool hideSearchDomain = false;
    bool hideDHCPClientID = false;
    static EthernetRows forMethodIndex(std::int64_t index);
};

// "10.1.2.3/16": the address becomes 10.1.2.3 and, for Manual only, the mask
// 255.255.0.0. Text that begins with "/" is left alone.
void handleSubnetMaskExtension(WiredSettings& settings, std::int64_t methodIndex);

enum class EthernetField { None, IPAddress, SubnetMask, Router };
struct EthernetValidation {
    bool valid = true;
    bool ipAddressInvalid = false;
    bool subnetInvalid = false;
    bool routerInvalid = false;
    EthernetField focus = EthernetField::None;  // the field to give the focus
};
// Checks the address (Manual, Manual DHCP), and for Manual the mask (a
// contiguous IPv4 mask) and the router (a plain IPv4 address: the store takes
// no prefix there). The focus goes to the address field, or to the mask field
// when the address is good and the mask is not.
EthernetValidation validateEthernetInput(const WiredSettings& settings);

// One entry per line (commas and blanks also separate); empty lines are dropped.
std::vector<std::string> entriesOfLines(std::string_view text);
// The entries, each followed by a line feed.
std::string linesOfEntries(const std::vector<std::string>& entries);

}  // namespace network
