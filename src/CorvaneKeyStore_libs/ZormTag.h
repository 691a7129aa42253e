#pragma once
/* A process-wide tag text (at most 31 characters) and 64-bit value, each with
 * a setter and a getter. Not safe for concurrent writers. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Formats into the tag, cut to 31 characters; a null format empties it. */
void zorm_set_tag(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* zorm_tag(void);
void zorm_set_value(uint64_t value);
uint64_t zorm_value(void);

#ifdef __cplusplus
}
#endif
