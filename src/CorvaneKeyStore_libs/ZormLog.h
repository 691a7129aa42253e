#pragma once
/* The library's diagnostic lines on standard output and its invariant check. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "...<function>:<line>: zorm connection failed" */
void zorm_log_connection_failed(const char* function, uint32_t line);
/* "...<function>:<line>: unpack data failed" */
void zorm_log_unpack_failed(const char* function, uint32_t line);

/* Returns `condition` when its bit 0 is set; otherwise prints the REQUIRE line
 * naming `file` and `line` and aborts the process. Guards conditions that hold
 * unless a platform primitive misbehaves. */
uint64_t REQUIRE_func(uint64_t condition, uint32_t line, const char* file);

#ifdef __cplusplus
}
#endif
