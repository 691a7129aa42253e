#pragma once
/* The fixed records the key store exchanges as parameter dictionaries or
 * short DER sequences: each record's fields in order, the key or tag of each,
 * and their encoders and decoders. Decoders clear their output record first,
 * so a failed decode never leaves stale data. Status codes of DerDict.h;
 * encoders hand out a new buffer the caller wipes and frees. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* 84 bytes, no padding; the first 66 bytes are the basic part. */
typedef struct zorm_device_state {
    uint32_t ss;
    uint32_t sls;
    uint64_t sb;
    uint32_t sfa;
    uint32_t sgs;
    uint8_t not_carried[2];
    uint64_t srcd;
    uint64_t sms;
    int32_t bh;
    uint32_t mua;
    uint8_t uuuid[16];
    int8_t sas;
    int8_t sgpe;
    uint64_t lt;
    uint64_t cxw;
} zorm_device_state;
#pragma pack(pop)
#define ZORM_DEVICE_STATE_BASIC_SIZE 66

typedef struct zorm_keepsel_state {
    uint8_t ses;
    uint32_t sfa;
    uint32_t mua;
    uint32_t ss;
} zorm_keepsel_state;

/* 88 bytes. "cap" is filled only when "f" has 0x400, "refc" only with 0x800. */
typedef struct zorm_blob_state {
    uint32_t kt;
    uint8_t kid[16];
    uint8_t id[16];
    uint32_t f;
    uint32_t kv;
    uint32_t sfa;
    uint32_t sfao;
    uint32_t sb;
    uint32_t sbo;
    uint32_t mua;
    uint8_t sr[8];
    uint64_t cap;
    uint32_t refc;
} zorm_blob_state;
#define ZORM_BLOB_FLAG_CAP 0x400u
#define ZORM_BLOB_FLAG_REFC 0x800u

/* 104 bytes. */
typedef struct zorm_remote_peer_state {
    uint32_t puts;
    uint32_t puers;
    uint32_t pwers;
    uint32_t ps;
    uint8_t pub[65];
    uint64_t pub_length;
    uint8_t pkcv[3];
} zorm_remote_peer_state;

#define ZORM_PERSONA_HAS_PERSONA 0x1u
#define ZORM_PERSONA_HAS_VOLUME 0x2u
typedef struct zorm_persona_options {
    uint32_t flags;
    uint8_t persona_uuid[16];
    uint8_t volume_uuid[16];
} zorm_persona_options;

typedef struct zorm_lockrel_options {
    uint8_t options[8];
    uint8_t kc[4];
} zorm_lockrel_options;

typedef struct zorm_auth_item {
    const uint8_t* data;
    uint32_t length;
} zorm_auth_item;

/* In this order: "acmh", "un", "lbl", "d", "ts", "pub". */
typedef struct zorm_auth_items {
    zorm_auth_item items[6];
} zorm_auth_items;

/* Fields in the order [0], [1], [3], [5], [2], [4]. */
typedef struct zorm_stash_stats {
    uint64_t tag0;
    uint64_t tag1;
    uint64_t tag3;
    uint64_t tag5;
    uint64_t tag2;
    uint64_t tag4;
} zorm_stash_stats;

int zorm_device_state_encode(const zorm_device_state* record, bool extended, uint8_t** out_der, uint32_t* out_length);
int zorm_device_state_decode(const uint8_t* der, size_t length, zorm_device_state* out_record);
int zorm_keepsel_state_decode(const uint8_t* der, size_t length, zorm_keepsel_state* out_record);
int zorm_identifier_triple_decode(const uint8_t* der, size_t length, uint8_t out_uuid[16], uint8_t out_guid[16],
                                  uint8_t out_kid[16]);
int zorm_blob_state_decode(const uint8_t* der, size_t length, zorm_blob_state* out_record);
int zorm_remote_peer_state_decode(const uint8_t* der, size_t length, zorm_remote_peer_state* out_record);
int zorm_persona_options_encode(const zorm_persona_options* record, uint8_t** out_der, uint32_t* out_length);
int zorm_persona_options_decode(const uint8_t* der, size_t length, zorm_persona_options* out_record);
int zorm_lockrel_options_encode(const zorm_lockrel_options* record, uint8_t** out_der, uint32_t* out_length);
int zorm_lockrel_options_decode(const uint8_t* der, size_t length, zorm_lockrel_options* out_record);
int zorm_auth_items_encode(const zorm_auth_items* record, uint8_t** out_der, uint32_t* out_length);
/* Items point into `der`. */
int zorm_auth_items_decode(const uint8_t* der, size_t length, zorm_auth_items* out_record);
/* The value of "bc" masked to 0..31; 0 for null arguments or a repeated key. */
uint32_t zorm_bc_decode(const uint8_t* der, size_t length);
/* The operation named by "o", 1 to 30; 0 when none. */
uint32_t zorm_operation_decode(const uint8_t* der, size_t length);

/* SEQUENCE { [3] a, [2] b, [1] c, [0] IMPLICIT OCTET STRING data }. */
size_t zorm_passcode_derivation_size(size_t data_length, uint64_t a, uint64_t b, uint64_t c);
/* Fills exactly `capacity` bytes: 0, or -23. */
int zorm_passcode_derivation_encode(const void* data, size_t length, uint64_t a, uint64_t b, uint64_t c,
                                    uint8_t* out, size_t capacity);
/* [3], [2], [1] as flags (value not 0), [0] by reference when present: 0 or -19. */
int zorm_passcode_derivation_decode(const uint8_t** out_data, size_t* out_length, bool* out_flag1, bool* out_flag2,
                                    bool* out_flag3, const uint8_t* der, size_t length);
/* SEQUENCE { [5], [4], [3], [2], [1], [0] }: 0 or -19. */
int zorm_stash_stats_decode(const uint8_t* der, size_t length, zorm_stash_stats* out_record);

#ifdef __cplusplus
}
#endif
