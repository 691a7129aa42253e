#pragma once
/* Word packing, the key store's second parameter format: a 32-bit count,
 * then per item a 32-bit length, the bytes and zero padding to the next
 * multiple of 4 (numbers in host byte order). */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An item to pack, passed by value; only the low 32 bits of the length count.
 * An absent item (null data) is packed with length 0. */
typedef struct zorm_pack_entry {
    const void* data;
    uint64_t length;
} zorm_pack_entry;

/* Where an unpacked item goes: `destination` with the capacity in
 * `*capacity`, which receives the item's length. No destination skips it. */
typedef struct zorm_unpack_target {
    void* destination;
    uint64_t* capacity;
} zorm_unpack_target;

uint32_t zorm_pack_pad(uint32_t length);
/* Writes one item at `position`; answers the position after it. */
uint8_t* zorm_pack_item(uint8_t* position, const void* data, uint32_t length);
/* Packs `count` zorm_pack_entry arguments into a new buffer the caller frees.
 * 0; -1 when an output is missing or the size exceeds 32 bits; -17 when the
 * buffer cannot be allocated (nothing is handed out then). */
int zorm_pack(uint8_t** out_buffer, uint32_t* out_size, uint32_t count, ...);
/* Reads the first `count` items into `count` zorm_unpack_target arguments.
 * 0, or -1 when the buffer is malformed or a destination is too small; never
 * reads past `size` or writes past a capacity. */
int zorm_unpack(const uint8_t* buffer, size_t size, uint32_t count, ...);

#ifdef __cplusplus
}
#endif
