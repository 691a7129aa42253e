/*
 * Writes and reads DER elements, each a tag, a length and a body. The writers share element(); the
 * parser walks a buffer with read(), which returns views into the caller's bytes, and copies the
 * items out at the end.
 */
#include "platform/services/keystore/KeyStoreDer.h"

namespace platform::keystore {

KeyStoreDer::Bytes KeyStoreDer::element(std::uint8_t tag, std::span<const std::uint8_t> body) {
    Bytes out{tag};
    const std::size_t n = body.size();
    // Short form holds lengths up to 127 in one byte. Longer ones get a count byte first: 300 is
    // 0x012C and is written 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        Bytes len;
        // Inserting at the front puts the high byte first and leaves no leading zeros, as DER
        // requires.
        for (std::size_t v = n; v; v >>= 8) len.insert(len.begin(), static_cast<std::uint8_t>(v & 0xff));
        out.push_back(static_cast<std::uint8_t>(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

KeyStoreDer::Bytes KeyStoreDer::octetString(std::span<const std::uint8_t> body) {
    return element(0x04, body);
}

KeyStoreDer::Bytes KeyStoreDer::sequence(std::span<const std::uint8_t> content) {
    return element(0x30, content);
}

std::optional<std::span<const std::uint8_t>> KeyStoreDer::read(std::span<const std::uint8_t> der, std::size_t& pos,
                                                               std::uint8_t tag) {
    if (pos + 2 > der.size() || der[pos] != tag) return std::nullopt;
    std::size_t p = pos + 1;
    std::size_t length = der[p++];
    if (length & 0x80) {
        const std::size_t count = length & 0x7f;
        // A count of 0 would be the indefinite form, which DER forbids; at most four length bytes
        // keep the value within 32 bits.
        if (count == 0 || count > 4 || p + count > der.size()) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | der[p++];
    }
    // Compared with what is left rather than as p + length, which could wrap. pos moves only once
    // this holds.
    if (length > der.size() - p) return std::nullopt;
    pos = p + length;
    return der.subspan(p, length);
}

std::optional<std::array<KeyStoreDer::Bytes, 4>> KeyStoreDer::parseProtectionRequest(std::span<const std::uint8_t> der) {
    std::size_t pos = 0;
    auto content = read(der, pos, 0x30);
    if (!content || pos != der.size()) return std::nullopt;
    std::array<Bytes, 4> items;
    std::size_t inner = 0;
    for (auto& item : items) {
        auto body = read(*content, inner, 0x04);
        if (!body) return std::nullopt;
        item.assign(body->begin(), body->end());
    }
    // A fifth element or stray bytes after the fourth make the request invalid.
    if (inner != content->size()) return std::nullopt;
    return items;
}

}  // namespace platform::keystore
