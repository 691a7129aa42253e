#pragma once
/* The byte strings and byte ranges every part of the key-store client library
 * passes around. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A caller's byte string. An absent item is a null pointer to the record. */
typedef struct zorm_data {
    uint8_t* data;
    uint64_t length;
} zorm_data;

/* A byte string with a 32-bit word beside it; `reserved` is never changed. */
typedef struct zorm_data_word {
    uint8_t* data;
    uint64_t length;
    uint32_t word;
    uint32_t reserved;
} zorm_data_word;

/* A byte range. Read ranges are consumed from `begin` forwards (a failed
 * decode leaves the range as it was); write ranges are filled backwards, each
 * element placed just before `end`, which moves down to its first byte. A
 * decoder never writes through a read range. */
typedef struct der_range {
    uint8_t* begin;
    uint8_t* end;
} der_range;

#ifdef __cplusplus
}
#endif
