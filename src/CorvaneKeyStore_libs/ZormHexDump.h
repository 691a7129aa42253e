#pragma once
/* Hexadecimal dumps of bytes on standard output, in the library's line form. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 64 bytes a line, two lowercase digits a byte; a header line first when the
 * length is 65 or more. Nothing for length 0, and nothing at all on customer
 * builds: only internal builds print dumps (and so key fingerprints). */
void dump_bytes_internal(const char* label, const void* bytes, size_t length);
/* The hex digits of at most the first 16 bytes, in a process-wide buffer
 * (not reentrant). */
const char* zorm_hex16(const void* bytes, size_t length);

#ifdef __cplusplus
}
#endif
