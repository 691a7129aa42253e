#pragma once
/* Readers of an encoded parameter dictionary: the walk over its members,
 * look-ups of one key, and the multi-key query. The walk fails on anything
 * that is not a SET of SEQUENCE { UTF8String key (2-byte header), one value
 * element }, and never reads past the input. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called for each member: the key element and the value element, each with
 * the length from its first byte to the member's end. */
typedef bool (*der_dict_callback)(const uint8_t* key_begin, size_t key_length, const uint8_t* value_begin,
                                  size_t value_length, void* context);

bool der_dict_foreach(const uint8_t* der, size_t length, der_dict_callback callback, void* context);

bool der_dict_lookup(const uint8_t* key, const uint8_t** out_value_begin, size_t* out_value_length,
                     const uint8_t* der, size_t length);
bool der_dict_lookup_int(const uint8_t* key, const uint8_t* der, size_t length, int64_t* out_value);
bool der_dict_lookup_data(const uint8_t* key, const uint8_t* der, size_t length, const uint8_t** out_data,
                          uint32_t* out_length);

typedef struct der_dict_query_entry {
    const uint8_t* key; /* a parameter-key slot */
    der_range value;    /* the value element to its member's end; null when absent */
    der_range cursor;   /* the same bytes, for the caller to consume */
} der_dict_query_entry;

typedef struct der_dict_query {
    uint64_t count;
    uint64_t found;
    uint8_t duplicate;
    der_dict_query_entry* entries;
} der_dict_query;

/* The walk callback that fills a der_dict_query given as context. */
bool der_dict_query_callback(const uint8_t* key_begin, size_t key_length, const uint8_t* value_begin,
                             size_t value_length, void* context);

#ifdef __cplusplus
}
#endif
