#pragma once
/* The disk-encryption protection commands: one key-store method (84) that
 * takes a command number, a 64-bit argument and a DER request
 *   SEQUENCE { OCTET STRING context (24 bytes or empty), data1, data2, data3 }
 * sent by address and length, and answers an optional DER reply whose first
 * OCTET STRING is handed back. Every function returns a key-store result code
 * (ZormResult.h). */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Three 64-bit words; the library's wrappers use the second as option bits. */
typedef struct zorm_fv_context {
    uint64_t words[3];
} zorm_fv_context;

/* The security-state record inside the command-26 reply. */
#define ZORM_QUARN_STATUS_RECORD_SIZE 21

/* `out`, when given, is the caller's buffer with its capacity in `length`
 * (low 32 bits); on success with a reply, `length` becomes the bytes written.
 * An empty reply leaves `out` untouched. */
uint32_t zorm_fv_set_protection(const zorm_fv_context* context, uint32_t command, uint64_t argument,
                                const zorm_data* data1, const zorm_data* data2, const zorm_data* data3,
                                zorm_data* out);

/* 0 when a disk-encryption owner exists. */
uint32_t zorm_fv_check_owner(const zorm_fv_context* context);
/* The disk-encryption security state. The flags (each optional) are written
 * only when the result is 0: provisioned 0 or 1, initialized the record's
 * byte as it is. An empty or undecodable reply gives 0xe00002bc. */
uint32_t zorm_fv_quarn_status(const zorm_fv_context* context, uint8_t* provisioned, uint8_t* initialized);

uint32_t zorm_fv_prot_cmd_3(const zorm_data* data1, const zorm_data* data2, const zorm_data* data3, zorm_data* out);
uint32_t zorm_fv_prot_cmd_7(void);
uint32_t zorm_fv_prot_cmd_stash_kek(int flag, const zorm_data* data1, const zorm_data* data2);
uint32_t zorm_fv_prot_cmd_stash_destroy(void);
uint32_t zorm_fv_prot_cmd_11(const zorm_data* data2);
uint32_t zorm_fv_prot_cmd_stash_commit(void);
uint32_t zorm_fv_prot_cmd_16(const zorm_fv_context* context, const zorm_data* a, const zorm_data* b,
                             const zorm_data* c, const zorm_data* d);
uint32_t zorm_fv_prot_cmd_18(const zorm_data* data1, const zorm_data* data2, const zorm_data* data3);
uint32_t zorm_fv_prot_cmd_25(const zorm_data* data3);
uint32_t zorm_fv_prot_cmd_28(uint64_t value);

#ifdef __cplusplus
}
#endif
