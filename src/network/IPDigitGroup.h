#pragma once
// The group of characters an address parser has read since its last
// separator, with the legality tests the parser applies when the group ends.
// Leading zeros collapse as they arrive and at most four characters are kept,
// however long the group grows; the count goes on so an over-long group is
// still refused.

#include <array>
#include <cstdint>
#include <string>

namespace network {

class IPDigitGroup {
public:
    void reset();
    // One character, already known to be an ASCII digit or hexadecimal letter.
    void appendDigit(char unit);

    std::uint32_t digitCount() const { return digitCount_; }
    bool hasHex() const { return hasHex_; }

    bool isLegalDotGroup() const;
    bool isLegalColonGroup() const;
    bool isLegalV4Mask() const;
    bool isLegalV6Mask() const;
    bool isLegalMask(bool isV6) const { return isV6 ? isLegalV6Mask() : isLegalV4Mask(); }
    // The decimal value of one to three stored characters, else 0.
    std::uint32_t maskValue() const;
    // Appends the stored characters to the normalised text.
    void flushCharsTo(std::string& out) const;

private:
    std::uint32_t storedCount() const { return digitCount_ < 4 ? digitCount_ : 4; }

    std::array<char, 4> digits_{};
    std::uint32_t digitCount_ = 0;
    bool hasHex_ = false;
};

}  // namespace network
