/*
 * Reads and writes the tag, length and body that make up a DER element. Reading goes forwards and
 * yields pointers into the input. Writing goes backwards: each writer lowers range.end and leaves
 * begin alone, so a body is placed first and its header, whose size depends on the body's length,
 * directly in front. The finished encoding starts at the final range.end.
 */
#include "CorvaneKeyStore_libs/DerPrimitives.h"

#include <cstring>
#include <limits>

namespace zorm::der {

bool readElement(const std::uint8_t* p, const std::uint8_t* limit, Element& out) {
    if (!p || !limit || p >= limit || limit - p < 2) return false;
    const std::uint8_t tag = p[0];
    if ((tag & 0x1f) == 0x1f) return false;
    const std::uint8_t* q = p + 1;
    std::size_t length = *q++;
    if (length & 0x80) {
        const std::size_t count = length & 0x7f;
        // A count of 0 is the indefinite form; more bytes than size_t holds would overflow the
        // shift below.
        if (count == 0 || count > sizeof(std::size_t)) return false;
        if (static_cast<std::size_t>(limit - q) < count) return false;
        if (q[0] == 0) return false;  // not the shortest form
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | *q++;
        if (length < 0x80) return false;  // would have fitted the short form
    }
    // Compares with the space left instead of computing q + length, which could overflow for a
    // huge length.
    if (length > static_cast<std::size_t>(limit - q)) return false;
    out.tag = tag;
    out.header = p;
    out.body = q;
    out.end = q + length;
    return true;
}

bool readElement(const std::uint8_t* p, const std::uint8_t* limit, std::uint32_t tag, Element& out) {
    Element e;
    if (!readElement(p, limit, e) || e.tag != tag) return false;
    out = e;
    return true;
}

// For 300 the result is 3: the count byte and two length bytes, 82 01 2c.
std::size_t lengthFieldSize(std::size_t length) {
    if (length < 0x80) return 1;
    std::size_t n = 1;
    while (length) {
        ++n;
        length >>= 8;
    }
    return n;
}

std::size_t elementSize(std::size_t bodyLength) {
    const std::size_t header = 1 + lengthFieldSize(bodyLength);
    if (bodyLength > std::numeric_limits<std::size_t>::max() - header) return 0;
    return header + bodyLength;
}

bool writeBytes(der_range& range, const void* data, std::size_t length) {
    if (!range.begin || !range.end || range.end < range.begin) return false;
    if (static_cast<std::size_t>(range.end - range.begin) < length) return false;
    if (length && !data) return false;
    // memmove allows the source to overlap the target, as when the data already lies in the range.
    if (length) std::memmove(range.end - length, data, length);
    range.end -= length;
    return true;
}

bool writeHeader(der_range& range, std::uint32_t tag, std::size_t bodyLength) {
    if (tag > 0xff || (tag & 0x1f) == 0x1f) return false;
    std::uint8_t header[2 + sizeof(std::size_t)];
    std::size_t n = 0;
    header[n++] = static_cast<std::uint8_t>(tag);
    if (bodyLength < 0x80) {
        header[n++] = static_cast<std::uint8_t>(bodyLength);
    } else {
        const std::size_t count = lengthFieldSize(bodyLength) - 1;
        header[n++] = static_cast<std::uint8_t>(0x80 | count);
        for (std::size_t i = count; i-- > 0;) header[n++] = static_cast<std::uint8_t>(bodyLength >> (8 * i));
    }
    return writeBytes(range, header, n);
}

bool writeElement(der_range& range, std::uint32_t tag, const void* body, std::size_t length) {
    // The body may fit when the header does not, so both go through a copy of the range.
    der_range r = range;
    if (!writeBytes(r, body, length) || !writeHeader(r, tag, length)) return false;
    range = r;
    return true;
}

// Gives 1 for 127 but 2 for 128, which is encoded as 00 80.
std::size_t unsignedBodySize(std::uint64_t value) {
    std::size_t n = 1;
    while (n < 8 && (value >> (8 * n))) ++n;
    if ((value >> (8 * n - 1)) & 1) ++n;  // top bit set: a leading zero keeps it positive
    return n;
}

bool writeUnsigned(der_range& range, std::uint32_t tag, std::uint64_t value) {
    std::uint8_t body[9] = {};
    const std::size_t n = unsignedBodySize(value);
    // With the top bit of a 64-bit value set, n is 9; the loop stops after 8 bytes and body[0]
    // stays zero.
    for (std::size_t i = 0; i < n && i < 8; ++i) body[n - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    return writeElement(range, tag, body, n);
}

// 128 needs two bytes, 00 80, because dropping the zero would make it negative; -128 fits in the
// single byte 80.
std::size_t signedBodySize(std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    std::size_t n = 8;
    // Drop a leading 0x00 or 0xff byte while the next byte's top bit equals the sign.
    while (n > 1) {
        const auto top = static_cast<std::uint8_t>(u >> (8 * (n - 1)));
        const auto nextTopBit = static_cast<std::uint8_t>((u >> (8 * (n - 1) - 1)) & 1);
        if ((top == 0x00 && nextTopBit == 0) || (top == 0xff && nextTopBit == 1)) {
            --n;
        } else {
            break;
        }
    }
    return n;
}

bool writeSigned(der_range& range, std::uint32_t tag, std::int64_t value) {
    std::uint8_t body[8];
    // Shifting the unsigned copy extracts the two's-complement bytes without depending on how
    // negative values shift.
    const auto u = static_cast<std::uint64_t>(value);
    const std::size_t n = signedBodySize(value);
    for (std::size_t i = 0; i < n; ++i) body[n - 1 - i] = static_cast<std::uint8_t>(u >> (8 * i));
    return writeElement(range, tag, body, n);
}

}  // namespace zorm::der
