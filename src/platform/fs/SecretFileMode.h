#pragma once
// The mode to give a root-only file that holds secrets (password verifiers,
// the disk-encryption state) when it is written again: 0600 for a new file;
// an existing file keeps its own mode when that is tighter (an administrator
// who took every right away, as some systems do for their password file,
// keeps it so), and is never made looser than 0600.

#include <filesystem>
#include <sys/types.h>

namespace platform::fs {

mode_t keptSecretFileMode(const std::filesystem::path& path);

}  // namespace platform::fs
