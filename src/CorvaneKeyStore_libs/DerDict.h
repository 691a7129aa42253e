#pragma once
/* The parameter dictionary builder: entries of key/value pairs, each kept as
 * its complete encoding SEQUENCE { UTF8String key, value }, serialised as one
 * DER SET whose members are sorted by key (tag number first, then the text
 * bytes, a prefix before the longer key). Keys are parameter-key slots
 * (DerKeys.h). Every buffer is wiped before it is freed.
 *
 * Status codes: 0 success; -1 invalid argument or encoding failure; -3 key not
 * present (lookup by text); -11 a required argument missing; -17 out of
 * memory; -19 a value of another length than expected. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct der_dict_entry {
    struct der_dict_entry* next;
    uint8_t* der;    /* the entry's complete encoding, owned */
    uint64_t length;
} der_dict_entry;

typedef struct der_dict {
    der_dict_entry* first; /* new entries go in front; null when empty */
} der_dict;

int der_dict_add_data(der_dict* dict, const uint8_t* key, const void* data, uint64_t length);
int der_dict_add_data_named(der_dict* dict, const char* key_text, const void* data, uint64_t length);
int der_dict_add_bool(der_dict* dict, const uint8_t* key, bool value);
int der_dict_add_int(der_dict* dict, const uint8_t* key, int64_t value);
int der_dict_add_string(der_dict* dict, const uint8_t* key, const char* text);
int der_dict_add_raw(der_dict* dict, const uint8_t* key, const uint8_t* element_begin, const uint8_t* element_end);
int der_dict_add_dict(der_dict* dict, const uint8_t* key, const der_dict* nested);

/* Serialises the builder into a new buffer the caller wipes and frees. */
int der_dict_encode(const der_dict* dict, uint8_t** out_der, size_t* out_length);
int der_dict_free(der_dict* dict);
bool der_dict_is_empty(const der_dict* dict);
der_dict_entry* der_dict_find(const der_dict* dict, const uint8_t* key);
int der_dict_remove(der_dict* dict, const uint8_t* key);
/* The value of the first entry with `key`, by reference into its encoding:
 * the whole element when `whole`, else its body. */
bool der_dict_get(const der_dict* dict, const uint8_t* key, bool whole, const uint8_t** out_begin, size_t* out_length);
bool der_dict_get_int(const der_dict* dict, const uint8_t* key, int64_t* out_value);
bool der_dict_get_bool(const der_dict* dict, const uint8_t* key, bool* out_value);
int der_dict_get_named(const der_dict* dict, const char* key_text, void* destination, size_t length);
/* Puts every member of an encoded dictionary into the builder, replacing
 * entries with the same key. */
int der_dict_merge(der_dict* dict, const uint8_t* der, size_t length);

#ifdef __cplusplus
}
#endif
