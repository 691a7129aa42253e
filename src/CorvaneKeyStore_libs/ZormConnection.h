#pragma once
/* The one connection per process to the kernel key store ("CorvaneKeyStore")
 * and to its test service ("CorvaneKeyStoreTest"). Each handle is opened on
 * first use and kept for the life of the process; an open that fails leaves
 * the handle at 0, so the next command tries again. Only the opening is
 * serialised; commands run on their callers' threads. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The cached handle of the key store, opening it when it is 0; 0 when the
 * open failed (the failure went to the system log). */
uint32_t zorm_get_client_connection(void);
/* The same for the test service, with its own handle. */
uint32_t zorm_get_test_connection(void);
/* Opens a user client: by registry path first, then by class name; calls the
 * user-client open (method 0). Returns the handle or 0. */
uint32_t zorm_open_user_client(const char* path, const char* name);

#ifdef __cplusplus
}
#endif
