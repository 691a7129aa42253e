/*
 * Converts between prefix lengths, dotted text and mask values, and does the bit tests on them;
 * the two free functions work in host byte order, the class in network order, so htonl and ntohl
 * stand at each crossing.
 */
#include "network/SubnetMask.h"

#include <arpa/inet.h>

namespace network {

std::uint32_t maskFromNumberOfBits(std::int32_t bits) {
    // Shifting by 32 would be undefined, so 0 is caught here. For 24, 1 << 8 less one is 0xff,
    // inverted 0xffffff00.
    if (bits < 1) return 0;
    if (bits > 31) return 0xffffffffu;
    return ~((1u << (32 - bits)) - 1);
}

std::int32_t numberOfBitsFromMask(std::uint32_t mask) {
    std::int32_t bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits)) != 0) ++bits;
    return bits;
}

SubnetMask::SubnetMask(std::int32_t numberOfMaskBits) : IPAddress(kIPFormatV4WithPrefix) {
    setAddress(htonl(maskFromNumberOfBits(numberOfMaskBits)));
}

std::optional<SubnetMask> SubnetMask::subnetMaskWithDottedDecimalString(std::string_view text) {
    SubnetMask mask;
    if (mask.setAddressString(text) != kIPValid) return std::nullopt;
    return mask;
}

bool SubnetMask::isContiguousSubnetMask(std::string_view text) {
    // Turns away prefix text, which the mask's own format would accept.
    if (validateIPAddress(text, kIPFormatV4) != kIPValid) return false;
    const auto mask = subnetMaskWithDottedDecimalString(text);
    if (!mask) return false;
    const std::uint32_t bits = ntohl(mask->subnetMask());
    const std::uint32_t hostBits = ~bits;
    return bits != 0 && (hostBits & (hostBits + 1)) == 0;
}

std::int32_t SubnetMask::numberOfMaskBits() const { return numberOfBitsFromMask(ntohl(subnetMask())); }

bool SubnetMask::addressIsOnSameSubnet(const IPAddress& a, const IPAddress& b) const {
    return ((a.address() ^ b.address()) & subnetMask()) == 0;
}

IPAddress SubnetMask::expectedRouterForAddress(const IPAddress& address) const {
    return IPAddress::ipAddressWithAddress((address.address() & subnetMask()) | htonl(1));
}

}  // namespace network
