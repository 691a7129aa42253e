#pragma once
/* File-system diagnostics of the key store: the directories it expects on a
 * system volume and in a user's home with their mode, owner, group and
 * data-protection class, trees listed by protection class, whether the
 * enhanced file-system layout is active, and whole-file reads and writes
 * such as a restore bag. Listings go to standard output. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZORM_FS_ENTRY_CHECKED 0x1u

typedef struct zorm_fs_allow_entry {
    const char* path;       /* relative to the volume or home it is checked under */
    uint64_t path_size;     /* including the terminator */
    uint32_t flags;         /* ZORM_FS_ENTRY_CHECKED, else reported as skipped */
    uint32_t mode;
    const char* owner;
    const char* group;
    uint32_t protection_class;
} zorm_fs_allow_entry;

extern const zorm_fs_allow_entry zorm_fs_shared_allow_list[];
extern const size_t zorm_fs_shared_allow_list_count;
extern const zorm_fs_allow_entry zorm_fs_user_allow_list[];
extern const size_t zorm_fs_user_allow_list_count;

bool zorm_fs_supports_enhanced_tessel(void);
void zorm_fs_print_entries(const char* prefix, const zorm_fs_allow_entry* table, size_t count);
void zorm_fs_print_allow_lists(void);
int zorm_fs_check_system_volume(const char* root);
int zorm_fs_check_user_home(const char* home);
/* Every directory and file under `path` whose class is `protection_class`
 * (all of them for -1); directories of another class are still entered. */
void zorm_fs_list_protection_classes(const char* path, int protection_class);

typedef bool (*zorm_fs_directory_fn)(const char* path, void* context);
typedef void (*zorm_fs_file_fn)(const char* path, void* context);
/* Walks `path` physically, without changing directory or crossing devices:
 * directories in pre-order (false skips their contents), then regular files. */
bool zorm_fs_walk(const char* path, zorm_fs_directory_fn on_directory, zorm_fs_file_fn on_file, void* context);
/* The file's protection class, or -1 when it cannot be opened. */
int zorm_fs_protection_class(const char* path);

/* Creates or truncates `path` (never through a final symbolic link) with mode
 * 0600 and protection class 4, and writes all `length` bytes: true only when
 * every byte was written. */
bool zorm_write_restore_bag_file(const char* path, const void* data, size_t length);
/* The whole file in a new buffer the caller frees (one byte allocated for an
 * empty file, whose length is 0). */
bool zorm_read_file(const char* path, uint8_t** out, size_t* out_length);
void zorm_option_not_supported(void);

#ifdef __cplusplus
}
#endif
