#pragma once
// An IPv4 subnet mask, made from a prefix length or from dotted text, with the
// subnet tests the manual wired settings need. Any valid IPv4 text makes a
// mask value (`numberOfMaskBits` counts only the leading ones); what a person
// may type as a mask is `isContiguousSubnetMask`.

#include "network/IPAddress.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace network {

class SubnetMask : public IPAddress {
public:
    explicit SubnetMask(std::int32_t numberOfMaskBits);
    static std::optional<SubnetMask> subnetMaskWithDottedDecimalString(std::string_view text);
    static bool isValidSubnetMask(std::string_view text) { return isValidIPAddress(text); }
    // Plain dotted IPv4 text (no prefix) whose one bits lead, at least one of
    // them: 255.255.255.0 is, 255.0.255.0, 0.0.0.0 and 255.255.255.0/24 are not.
    static bool isContiguousSubnetMask(std::string_view text);

    std::uint32_t subnetMask() const { return address(); }  // network byte order
    std::uint32_t hostIDMask() const { return ~address(); }
    std::int32_t numberOfMaskBits() const;
    bool addressIsOnSameSubnet(const IPAddress& a, const IPAddress& b) const;
    // The first host of the address's subnet (192.168.1.77/255.255.255.0 gives 192.168.1.1).
    IPAddress expectedRouterForAddress(const IPAddress& address) const;

private:
    SubnetMask() : IPAddress(kIPFormatV4WithPrefix) {}
};

// Prefix length to mask (host byte order): below 1 none, above 31 all bits.
std::uint32_t maskFromNumberOfBits(std::int32_t bits);
// The leading one bits of a mask (host byte order), stopping at the first zero.
std::int32_t numberOfBitsFromMask(std::uint32_t mask);

}  // namespace network
