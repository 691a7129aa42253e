#pragma once
/* The library's DER item codecs: OCTET STRING items of caller bytes, typed
 * decoders into fixed, exact, truncated, allocated or referenced outputs,
 * and helpers on single elements. Decoders consume a read range only on
 * success and never read past its end; encoders write backwards and leave the
 * range unchanged on failure. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tags as encoded in the first byte of an element. */
typedef uint32_t der_tag;
#define DER_TAG_BOOLEAN ((der_tag)0x01)
#define DER_TAG_INTEGER ((der_tag)0x02)
#define DER_TAG_OCTET_STRING ((der_tag)0x04)
#define DER_TAG_UTF8_STRING ((der_tag)0x0c)
#define DER_TAG_SEQUENCE ((der_tag)0x30)
#define DER_TAG_SET ((der_tag)0x31)
#define DER_TAG_CONTEXT(n) ((der_tag)(0x80 + (n))) /* primitive [0] to [5] */

/* OCTET STRING items. */
bool der_encode_data(der_range* range, const zorm_data* item);
bool der_encode_id24(der_range* range, const uint8_t* id);
size_t der_sizeof_data(const zorm_data* item);
size_t der_sizeof_data_word(const zorm_data_word* item);
bool der_encode_data_word(der_range* range, const zorm_data_word* record);

/* Typed decoders. */
bool der_decode_copy(der_range* range, der_tag tag, void* destination, uint64_t* length_in_out);
bool der_decode_data(der_range* range, bool by_reference, zorm_data* item);
bool der_decode_data_word(der_range* range, bool by_reference, zorm_data_word* record);
bool der_decode_id24(der_range* range, uint8_t* destination);
bool der_decode_exact(der_range* range, der_tag tag, void* destination, size_t length);
bool der_decode_truncated(der_range* range, der_tag tag, void* destination, size_t capacity);
bool der_decode_alloc(der_range* range, der_tag tag, uint8_t** out_data, size_t* out_length);
bool der_decode_ref(der_range* range, der_tag tag, uint32_t* out_length, const uint8_t** out_data);
bool der_decode_uint64(der_range* range, der_tag tag, uint64_t* out_value);
/* A SEQUENCE header: on success the range is narrowed to its contents. */
bool der_decode_sequence(der_range* range);

/* Element helpers on a begin/end pair. */
int64_t der_read_integer(const uint8_t* begin, const uint8_t* end);
bool der_read_bool(const uint8_t* begin, const uint8_t* end);
size_t der_element_size(const uint8_t* begin, const uint8_t* end);
bool der_element_equal(const uint8_t* a_begin, const uint8_t* a_end, const uint8_t* b_begin, const uint8_t* b_end);
/* The same with a parameter-key slot (DerKeys.h) as the first element. */
bool der_element_equal_key(const uint8_t* key, const uint8_t* b_begin, const uint8_t* b_end);

typedef bool (*der_sequence_callback)(const uint8_t* element, size_t element_size, void* context);
/* Calls `callback` for each element of the SEQUENCE at `der`, in order, until
 * it returns false. Fails when the SEQUENCE header or an element inside it
 * does not decode. */
bool der_sequence_foreach(const uint8_t* der, size_t length, der_sequence_callback callback, void* context);

#ifdef __cplusplus
}
#endif
