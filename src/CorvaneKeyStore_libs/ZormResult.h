#pragma once
/* Result codes of the key store's commands (unsigned 32-bit) and the library's
 * internal status codes (0 or small negative numbers). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZORM_SUCCESS 0u
#define ZORM_ERROR_GENERAL 0xe00002bcu       /* no connection; an undecodable reply where a command says so */
#define ZORM_ERROR_NO_MEMORY 0xe00002bdu
#define ZORM_ERROR_BAD_ARGUMENT 0xe00002c2u
#define ZORM_ERROR_IO 0xe00002cau            /* a DER request or reply that does not encode or decode */
#define ZORM_ERROR_UNSUPPORTED_MODE 0xe00002e6u
#define ZORM_ERROR_NOT_FOUND 0xe00002f0u
#define ZORM_ERROR_REPLY_SIZE 0xe007c00au    /* reply larger than its buffer, wrong count, bad packing */
#define ZORM_ERROR_UNEXPECTED_KIND 0xe007c018u

#define ZORM_STATUS_OK 0
#define ZORM_STATUS_INVALID (-1)
#define ZORM_STATUS_MALFORMED (-3)
#define ZORM_STATUS_DERIVATION (-10)
#define ZORM_STATUS_MISSING_ARGUMENT (-11)
#define ZORM_STATUS_UNSUPPORTED (-12)
#define ZORM_STATUS_NO_MEMORY (-17)
#define ZORM_STATUS_LAYOUT (-19)
#define ZORM_STATUS_OUTPUT (-23)
#define ZORM_STATUS_KEY_MISMATCH (-24)

/* A status from -38 to 0 as its result code; any other value unchanged. */
uint32_t zorm_status_to_result(int32_t status);

#ifdef __cplusplus
}
#endif
