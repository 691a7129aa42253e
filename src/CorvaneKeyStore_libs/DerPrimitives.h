#pragma once
// The DER primitives under the library's codecs: single-byte tags, definite
// lengths in their shortest form, elements read forwards and written
// backwards. Readers check every length against the end of the input and
// never look past it; writers never write outside their range.

#include "CorvaneKeyStore_libs/ZormTypes.h"

#include <cstddef>
#include <cstdint>

namespace zorm::der {

inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kUtf8String = 0x0c;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t kContext0 = 0x80;

// One element found in a buffer: [header, body) is its tag and length,
// [body, end) its content.
struct Element {
    std::uint8_t tag = 0;
    const std::uint8_t* header = nullptr;
    const std::uint8_t* body = nullptr;
    const std::uint8_t* end = nullptr;
    std::size_t bodyLength() const { return static_cast<std::size_t>(end - body); }
    std::size_t size() const { return static_cast<std::size_t>(end - header); }
};

// Reads the element at `p` whose whole encoding lies before `limit`. Fails on
// a multi-byte tag, an indefinite or non-minimal length, or a body that runs
// past `limit`.
bool readElement(const std::uint8_t* p, const std::uint8_t* limit, Element& out);
// The same, also requiring the tag.
bool readElement(const std::uint8_t* p, const std::uint8_t* limit, std::uint32_t tag, Element& out);

// Sizes of what the writers produce. elementSize is 0 when it would overflow.
std::size_t lengthFieldSize(std::size_t length);
std::size_t elementSize(std::size_t bodyLength);

// Backward writers over a write range: on failure the range is unchanged.
bool writeBytes(der_range& range, const void* data, std::size_t length);
bool writeHeader(der_range& range, std::uint32_t tag, std::size_t bodyLength);
bool writeElement(der_range& range, std::uint32_t tag, const void* body, std::size_t length);

// Unsigned big-endian integers as the library encodes them: shortest form,
// with a leading zero byte when the top bit is set, 0 as one zero byte.
std::size_t unsignedBodySize(std::uint64_t value);
bool writeUnsigned(der_range& range, std::uint32_t tag, std::uint64_t value);
// Signed integers in their shortest two's-complement form (1 to 8 bytes).
std::size_t signedBodySize(std::int64_t value);
bool writeSigned(der_range& range, std::uint32_t tag, std::int64_t value);

// The read range as constant bytes.
inline const std::uint8_t* cbegin(const der_range& r) { return r.begin; }
inline const std::uint8_t* cend(const der_range& r) { return r.end; }

}  // namespace zorm::der
