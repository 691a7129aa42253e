#pragma once
// A character-by-character reader of IPv4 and IPv6 address text with an
// optional "/prefix", used to judge an entry as it is typed. It answers an
// error code per character (0 while the text can still become an address) and
// keeps the normalised text: the groups with their leading zeros collapsed and
// their ':' and '.' separators, without the prefix or surrounding separators.
// Only ASCII is accepted; any other character is refused, never folded onto an
// ASCII one. One parser belongs to one caller.

#include "network/IPAddressFormat.h"
#include "network/IPDigitGroup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace network {

class IPParser {
public:
    IPParser();  // format 7
    IPParser(std::string_view text, std::uint32_t format);

    void reset();
    std::uint32_t addressFormat() const { return formatFlags_; }
    void setAddressFormat(std::uint32_t format) { formatFlags_ = format; }
    bool isV6() const { return isV6_; }
    std::uint32_t prefixLength() const { return prefixLen_; }
    std::int64_t error() const { return error_; }
    const std::string& addressString() const { return ipchars_; }

    // One character of the text (a code point; anything outside ASCII is
    // refused with 2).
    std::int64_t appendChar(char32_t unit);
    // The end of the text.
    std::int64_t validateComplete();
    // Parses a whole UTF-8 text; every byte of a non-ASCII character is refused.
    std::int64_t setAddressString(std::string_view text);

private:
    enum class CharClass { Digit, HexLetter, Colon, Dot, Slash, Separator, Illegal };
    static CharClass classify(char32_t unit);

    bool acceptsV6() const { return (formatFlags_ & kIPFormatV6) != 0; }
    bool acceptsPrefix() const { return (formatFlags_ & kIPFormatPrefix) != 0; }
    void emit(char separator);
    std::int64_t appendColon();
    std::int64_t appendDot();
    std::int64_t appendSlash();
    std::int64_t completeColonState(bool needsDoubleColon);

    std::uint32_t q_ = 8;
    IPDigitGroup group_;
    std::string ipchars_;
    std::uint32_t formatFlags_ = kIPFormatAll;
    bool isV6_ = false;
    bool hasDoubleColon_ = false;
    std::uint32_t prefixLen_ = 0;
    std::int64_t error_ = kIPEmpty;
};

}  // namespace network
