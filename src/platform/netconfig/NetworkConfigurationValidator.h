#pragma once
// Whether a network configuration document (NetworkConfigurationDocument.h)
// may be stored: every key known, every value of its type and form, every
// list and text bounded. The platform-services process refuses a document
// this finds fault with; the program may ask first.
//
// Forms: addresses as the system reads them (IPv4 in dotted decimal, name
// servers IPv4 or IPv6), never with a prefix ("10.0.0.1/24" is no router);
// a subnet mask is any IPv4 address (one that is not contiguous is refused
// by the pane, not here); search domains are host names; a DHCP client
// identifier is printable ASCII of at most 255 bytes. Nothing outside ASCII
// is accepted where an address, name or identifier is expected.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::netconfig {

class NetworkConfigurationValidator {
public:
    // What is wrong with `document` ("Sets.automatic.Services[0].IPv4.Router: ..."),
    // or nothing when it may be stored.
    static std::optional<std::string> problemWith(const Value& document);

    static bool isIPv4Address(std::string_view text);
    static bool isIPAddress(std::string_view text);
    static bool isHostName(std::string_view text);
    static bool isDHCPClientID(std::string_view text);
    // An interface of the document: a known type, a device name of at most 15
    // letters, digits, '-', '_' or '.'.
    static bool isInterfaceType(std::string_view text);
    static bool isDeviceName(std::string_view text);
};

}  // namespace platform::netconfig
