/*
 * Packs a variable number of byte items into one allocated buffer and reads them back into the
 * caller's buffers. Both directions first collect their variable arguments into a vector; packing
 * then measures, allocates and fills, while unpacking checks each length against the bytes left
 * before it copies.
 */
#include "CorvaneKeyStore_libs/ZormPack.h"

#include "CorvaneKeyStore_libs/ZormResult.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

void putWord(uint8_t* p, uint32_t value) {
    // memcpy lets the word lie at an unaligned address.
    std::memcpy(p, &value, 4);
}

uint32_t getWord(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The `count` arguments of type T that come next in `args`.
template <typename T>
std::vector<T> nextArguments(va_list args, uint32_t count) {
    // count must match the arguments really passed. Once this returns, the caller may do nothing
    // with its args but va_end.
    std::vector<T> values(count);
    for (auto& value : values) value = va_arg(args, T);
    return values;
}

}  // namespace

extern "C" {

uint32_t zorm_pack_pad(uint32_t length) {
    // The outer mask turns 4 into 0: length 5 gives 3, length 8 gives 0.
    return (4u - (length & 3u)) & 3u;
}

uint8_t* zorm_pack_item(uint8_t* position, const void* data, uint32_t length) {
    if (!data) {
        putWord(position, 0);
        return position + 4;
    }
    putWord(position, length);
    if (length) std::memcpy(position + 4, data, length);
    std::memset(position + 4 + length, 0, zorm_pack_pad(length));
    return position + 4 + length + zorm_pack_pad(length);
}

int zorm_pack(uint8_t** out_buffer, uint32_t* out_size, uint32_t count, ...) {
    if (!out_buffer || !out_size) return ZORM_STATUS_INVALID;
    va_list args;
    va_start(args, count);
    const std::vector<zorm_pack_entry> items = nextArguments<zorm_pack_entry>(args, count);
    va_end(args);

    uint64_t size = 4;
    for (const auto& item : items) {
        const auto length = static_cast<uint32_t>(item.length);
        size += 4 + static_cast<uint64_t>(length) + zorm_pack_pad(length);
        // Checked per item, so the 64-bit sum cannot overflow. One 5-byte item makes 4 + 4 + 5 + 3
        // = 16.
        if (size > std::numeric_limits<uint32_t>::max()) return ZORM_STATUS_INVALID;
    }
    auto* buffer = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!buffer) return ZORM_STATUS_NO_MEMORY;
    uint8_t* position = buffer + 4;
    for (const auto& item : items)
        position = zorm_pack_item(position, item.data, static_cast<uint32_t>(item.length));
    putWord(buffer, count);
    *out_buffer = buffer;
    *out_size = static_cast<uint32_t>(size);
    return ZORM_STATUS_OK;
}

int zorm_unpack(const uint8_t* buffer, size_t size, uint32_t count, ...) {
    // Asking for fewer items than the buffer holds is allowed; the rest are ignored.
    if (!buffer || size < 4 || count > getWord(buffer)) return ZORM_STATUS_INVALID;
    if (count == 0) return ZORM_STATUS_OK;
    va_list args;
    va_start(args, count);
    const std::vector<zorm_unpack_target> targets = nextArguments<zorm_unpack_target>(args, count);
    va_end(args);

    size_t offset = 4;
    for (const auto& target : targets) {
        // offset never exceeds size, so the subtraction cannot wrap.
        if (size - offset < 4) return ZORM_STATUS_INVALID;
        const uint32_t length = getWord(buffer + offset);
        offset += 4;
        // 64 bits wide because length 0xffffffff plus 1 byte of padding would wrap to 0.
        const uint64_t padded = static_cast<uint64_t>(length) + zorm_pack_pad(length);
        if (length > size - offset || padded > size - offset) return ZORM_STATUS_INVALID;
        if (target.destination) {
            // A failure here leaves earlier destinations already filled.
            if (!target.capacity || *target.capacity < length) return ZORM_STATUS_INVALID;
            if (length) std::memcpy(target.destination, buffer + offset, length);
            *target.capacity = length;
        }
        offset += static_cast<size_t>(padded);
    }
    return ZORM_STATUS_OK;
}

}  // extern "C"
