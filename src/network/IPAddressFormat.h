#pragma once
// What an address text may contain, and the answers of the address parser.

#include <cstdint>

namespace network {

// Format flags, a bit set. IPv4 text is always accepted.
inline constexpr std::uint32_t kIPFormatV4 = 1;
inline constexpr std::uint32_t kIPFormatV6 = 2;
inline constexpr std::uint32_t kIPFormatPrefix = 4;
inline constexpr std::uint32_t kIPFormatV4WithPrefix = kIPFormatV4 | kIPFormatPrefix;  // 5
inline constexpr std::uint32_t kIPFormatAll = kIPFormatV4 | kIPFormatV6 | kIPFormatPrefix;  // 7

// Parser answers; callers and stored settings rely on the numbers.
enum IPParseError : std::int64_t {
    kIPValid = 0,
    kIPEmpty = 1,             // nothing but separators, or a separator before an IPv4-only address
    kIPIllegalCharacter = 2,  // not allowed here (non-ASCII text included)
    kIPIncomplete = 3,        // too few groups, digits without separators, misplaced "/"
    kIPTooManySeparators = 4,
    kIPSecondDoubleColon = 5,
    kIPIllegalGroup = 6,      // also: the final conversion to binary failed
    kIPIllegalPrefix = 7,
};

}  // namespace network
