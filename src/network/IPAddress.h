#pragma once
// An IPv4 or IPv6 address value made from typed text, with its canonical text
// forms and the handling of address lists. IPv4 values are kept as the last
// four of sixteen bytes (network byte order) with the first twelve zero.
//
// Canonical forms: IPv4 dotted decimal without leading zeros; IPv6 always
// eight groups of four lower-case hexadecimal digits, no "::" compression.

#include "network/IPAddressFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace network {

using IPv6Bytes = std::array<std::uint8_t, 16>;

class IPAddress {
public:
    // Made only from text or from bytes, never empty.
    static std::optional<IPAddress> ipAddressWithAddressString(std::string_view text, std::uint32_t format);
    static IPAddress ipAddressWithV6Address(const IPv6Bytes& bytes, std::uint32_t format);
    // A 32-bit IPv4 value in network byte order; format 5.
    static IPAddress ipAddressWithAddress(std::uint32_t networkOrder);
    static std::optional<IPAddress> ipAddressWithDottedDecimalString(std::string_view text);

    // Parses and converts; 0 on success, else the error code (the bytes are
    // then zero).
    std::int64_t setAddressString(std::string_view text);
    void setV6Address(const IPv6Bytes& bytes);
    const IPv6Bytes& getV6Address() const { return address_; }
    std::uint32_t address() const;  // the last four bytes, network byte order
    void setAddress(std::uint32_t networkOrder);
    std::string dottedDecimalString() const { return addressString(); }
    // Parses IPv4 text (the IPv6 bit is ignored for this call).
    bool setDottedDecimalString(std::string_view text);

    bool isV6() const { return isV6_; }
    bool isV4() const;
    std::uint32_t addressFormat() const { return formatFlags_; }
    void setAddressFormat(std::uint32_t format) { formatFlags_ = format; }
    std::uint32_t maskLength() const { return maskLen_; }
    void setMaskLength(std::uint32_t length) { maskLen_ = length; }
    bool isEqualToIPAddress(const IPAddress* other) const;

    std::string addressString() const;
    std::string v6addressString() const;
    std::string addressStringWithMask() const;
    std::string description() const { return addressStringWithMask(); }

    static std::int64_t validateIPAddress(std::string_view text, std::uint32_t format);
    static std::int64_t validateIPAddress(std::string_view text) { return validateIPAddress(text, kIPFormatV4WithPrefix); }
    static bool isValidIPAddress(std::string_view text) { return validateIPAddress(text) == kIPValid; }
    // The first answer above 1 of the list's entries, else 0.
    static std::int64_t validateIPAddressArray(std::string_view text, std::uint32_t format);
    // The entries that make addresses, in order.
    static std::vector<IPAddress> ipArrayWithAddressString(std::string_view text, std::uint32_t format);
    static std::vector<IPAddress> ipArrayWithDottedDecimalString(std::string_view text) {
        return ipArrayWithAddressString(text, kIPFormatV4);
    }

protected:
    explicit IPAddress(std::uint32_t format) : formatFlags_(format) {}

private:
    std::string canonicalString() const;

    mutable std::string addressString_;  // cache of the canonical text
    std::uint32_t formatFlags_;
    bool isV6_ = false;
    std::uint32_t maskLen_ = 0;
    IPv6Bytes address_{};
};

// The 16-byte form of an IPv4 value: twelve zero bytes, then the value.
IPv6Bytes v6BytesFromV4(std::uint32_t networkOrder);
// Tab, line feed, carriage return, space and ',' separate list entries.
bool isAddressListSeparator(char c);

}  // namespace network
