/*
 * Turns typed text or raw bytes into an address value and back into canonical text. Text passes
 * through IPParser, and inet_pton converts the parser's normalised string into the sixteen stored
 * bytes; a raw IPv4 value is widened to the same sixteen bytes. Once input is accepted, the cached
 * text is rebuilt from the bytes, so differently typed forms of one address read alike. The list
 * functions split their text and treat each entry as a single address.
 */
#include "network/IPAddress.h"

#include "network/IPParser.h"
#include "network/NetworkLog.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace network {
namespace {

// Calls f with each maximal run of non-separator characters of the list.
template <typename F>
void forEachListEntry(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isAddressListSeparator(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !isAddressListSeparator(text[end])) ++end;
        if (end > pos) f(text.substr(pos, end - pos));
        pos = end;
    }
}

}  // namespace

IPv6Bytes v6BytesFromV4(std::uint32_t networkOrder) {
    IPv6Bytes bytes{};
    // The value is already in network byte order, so its bytes are copied as they lie, without
    // swapping.
    std::memcpy(bytes.data() + 12, &networkOrder, 4);
    return bytes;
}

bool isAddressListSeparator(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

std::optional<IPAddress> IPAddress::ipAddressWithAddressString(std::string_view text, std::uint32_t format) {
    IPAddress address(format);
    if (address.setAddressString(text) != kIPValid) return std::nullopt;
    return address;
}

IPAddress IPAddress::ipAddressWithV6Address(const IPv6Bytes& bytes, std::uint32_t format) {
    IPAddress address(format);
    address.setV6Address(bytes);
    return address;
}

IPAddress IPAddress::ipAddressWithAddress(std::uint32_t networkOrder) {
    IPAddress address(kIPFormatV4WithPrefix);
    address.setAddress(networkOrder);
    return address;
}

std::optional<IPAddress> IPAddress::ipAddressWithDottedDecimalString(std::string_view text) {
    return ipAddressWithAddressString(text, kIPFormatV4WithPrefix);
}

std::int64_t IPAddress::setAddressString(std::string_view text) {
    const IPParser parser(text, formatFlags_);
    address_.fill(0);
    if (parser.error() != kIPValid) return parser.error();
    addressString_.clear();
    isV6_ = parser.isV6();
    maskLen_ = parser.prefixLength();
    const std::string& normalised = parser.addressString();
    const int ok = isV6_ ? inet_pton(AF_INET6, normalised.c_str(), address_.data())
                         : inet_pton(AF_INET, normalised.c_str(), address_.data() + 12);
    std::int64_t result = kIPValid;
    // inet_pton has the last word on the text. A single leading colon, as in ":1:2:3:4:5:6:7",
    // gets through the parser but is refused here and reported as an illegal group.
    if (ok != 1) {
        address_.fill(0);
        networkLog().write(platform::log::Level::Default,
                           fmt::format("inet_pton failed, although parser indicated valid IP string (\"{}\")", normalised));
        result = kIPIllegalGroup;
    }
    addressString_ = canonicalString();
    return result;
}

void IPAddress::setV6Address(const IPv6Bytes& bytes) {
    address_ = bytes;
    maskLen_ = 0;
    // Bytes carry no family, so it is inferred: twelve leading zeros mean IPv4. setAddress depends
    // on this, since v6BytesFromV4 produces exactly that shape.
    const bool firstEightZero = std::all_of(bytes.begin(), bytes.begin() + 8, [](std::uint8_t b) { return b == 0; });
    const bool middleZero = std::all_of(bytes.begin() + 8, bytes.begin() + 12, [](std::uint8_t b) { return b == 0; });
    isV6_ = !firstEightZero || !middleZero;
    addressString_ = canonicalString();
}

std::uint32_t IPAddress::address() const {
    std::uint32_t value = 0;
    std::memcpy(&value, address_.data() + 12, 4);
    return value;
}

void IPAddress::setAddress(std::uint32_t networkOrder) { setV6Address(v6BytesFromV4(networkOrder)); }

bool IPAddress::setDottedDecimalString(std::string_view text) {
    const std::uint32_t saved = formatFlags_;
    // With the IPv6 bit cleared, a colon or hexadecimal letter is an illegal character. The prefix
    // bit is kept, and the caller's flags are restored whether or not parsing succeeds.
    formatFlags_ = saved & ~kIPFormatV6;
    const std::int64_t result = setAddressString(text);
    formatFlags_ = saved;
    return result == kIPValid;
}

bool IPAddress::isV4() const {
    return !isV6_ && std::all_of(address_.begin(), address_.begin() + 12, [](std::uint8_t b) { return b == 0; });
}

bool IPAddress::isEqualToIPAddress(const IPAddress* other) const {
    return other != nullptr && other->address_ == address_ && other->maskLen_ == maskLen_;
}

std::string IPAddress::canonicalString() const {
    if (!isV6_) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, address_.data() + 12, text, sizeof text) == nullptr) return {};
        return text;
    }
    std::string text;
    for (std::size_t i = 0; i < address_.size(); i += 2) {
        if (i > 0) text.push_back(':');
        // Each pair of bytes makes one group, zeros kept: 0x0d and 0xb8 give "0db8".
        text += fmt::format("{:02x}{:02x}", address_[i], address_[i + 1]);
    }
    return text;
}

std::string IPAddress::addressString() const {
    if (addressString_.empty()) addressString_ = canonicalString();
    return addressString_;
}

std::string IPAddress::v6addressString() const {
    if (isV6_) return addressString();
    IPAddress widened = *this;
    widened.isV6_ = true;
    return widened.canonicalString();
}

std::string IPAddress::addressStringWithMask() const {
    if (maskLen_ == 0) return addressString();
    return fmt::format("{}/{}", addressString(), maskLen_);
}

std::int64_t IPAddress::validateIPAddress(std::string_view text, std::uint32_t format) {
    return IPParser(text, format).error();
}

std::int64_t IPAddress::validateIPAddressArray(std::string_view text, std::uint32_t format) {
    std::int64_t first = kIPValid;
    forEachListEntry(text, [&](std::string_view entry) {
        // The first real error sticks and later entries go unparsed. An "empty" answer doesn't
        // count: a lone ";" is an entry here, as the list doesn't split on it, yet the parser sees
        // only a separator.
        if (first > kIPEmpty) return;
        const std::int64_t result = validateIPAddress(entry, format);
        if (result > kIPEmpty) first = result;
    });
    return first;
}

std::vector<IPAddress> IPAddress::ipArrayWithAddressString(std::string_view text, std::uint32_t format) {
    std::vector<IPAddress> addresses;
    forEachListEntry(text, [&](std::string_view entry) {
        // Entries that don't parse are dropped silently, so the result can be shorter than the
        // list.
        if (auto address = ipAddressWithAddressString(entry, format)) addresses.push_back(*address);
    });
    return addresses;
}

}  // namespace network
