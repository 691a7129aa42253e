#pragma once
// How this layer starts a program: the executable at a path with an argument
// vector (never through a shell), default handling for every signal (the
// parent may ignore SIGPIPE, which exec would keep), an empty signal mask,
// the descriptors the caller names on 0, 1 and 2 and none of ours beyond
// them. Shared by Subprocess (runs to the end) and ProcessLauncher (starts
// and lets go).

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::process::detail {

struct SpawnOptions {
    // Descriptors that become the child's 0, 1 and 2; nothing keeps ours.
    std::optional<int> input;
    std::optional<int> output;
    std::optional<int> error;
    // Standard input from /dev/null (when no input descriptor is given).
    bool inputFromNull = false;
    // A session of its own, so the program outlives us and our terminal.
    bool newSession = false;
};

// 0, or EINVAL when a NUL would silently cut the path or an argument short.
int checkCommand(const std::string& path, const std::vector<std::string>& arguments);

// 0 and the child's pid, or the errno value of the failure.
int spawn(const std::string& path, const std::vector<std::string>& arguments, const SpawnOptions& options,
          pid_t& child);

// The error a caller reports: the errno value as its code.
Error spawnError(const std::string& path, int code);

}  // namespace platform::process::detail
