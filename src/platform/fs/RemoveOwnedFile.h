#pragma once
// Removing a file that must be what its owner left there, by privileged code
// acting on a path it worked out itself (see FileIO.h for how links below
// the root are refused on the way).

#include "platform/foundation/Error.h"

#include <filesystem>
#include <sys/types.h>
#include <vector>

namespace platform::fs {

// Removes the regular file at `path` only when one of `owners` owns it: a
// link there is refused (ELOOP) and stays, as do a folder or another kind of
// file (EISDIR, EINVAL) and a file of another owner (EPERM).
bool removeFileOwnedBy(const std::filesystem::path& path, const std::vector<uid_t>& owners, Error* error = nullptr);

}  // namespace platform::fs
