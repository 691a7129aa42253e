#pragma once
/* What this program puts into the platform operations table: the default
 * secure random generator and random bytes from it. A generator that cannot be
 * obtained or fails stops the process. */

#include "CorvaneKeyStore_libs/platform/PlatformOps.h"

#ifdef __cplusplus
extern "C" {
#endif

zorm_rng* zorm_default_rng(void);
void zorm_random_bytes(void* buffer, size_t length);

#ifdef __cplusplus
}
#endif
