#pragma once
// The little DER the stand-in key store reads and writes: the protection
// request (a SEQUENCE of four OCTET STRINGs) and nested OCTET STRING and
// SEQUENCE replies. Kept apart from the client library's own codecs so the two
// check each other.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::keystore {

class KeyStoreDer {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Context, data 1, data 2 and data 3 of a protection request; nothing when
    // the bytes are not exactly such a SEQUENCE.
    static std::optional<std::array<Bytes, 4>> parseProtectionRequest(std::span<const std::uint8_t> der);

    static Bytes octetString(std::span<const std::uint8_t> body);
    static Bytes sequence(std::span<const std::uint8_t> content);

private:
    static Bytes element(std::uint8_t tag, std::span<const std::uint8_t> body);
    // Reads one element of `tag` at `pos`, moving `pos` past it.
    static std::optional<std::span<const std::uint8_t>> read(std::span<const std::uint8_t> der, std::size_t& pos,
                                                            std::uint8_t tag);
};

}  // namespace platform::keystore
