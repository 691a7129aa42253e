#pragma once
// Starts a program without waiting for it: the executable at a path with an
// argument vector (never through a shell, never searched for on PATH), in a
// new session, standard input from /dev/null, standard output and error
// shared with this process, none of our other descriptors, default signal
// handling. A thread of ours reaps the child when it ends, so no zombie is
// left behind. Any thread.

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::process {

class ProcessLauncher {
public:
    // The process id; nothing when the program could not be started, with the
    // reason in `error` (domain Subprocess::kErrorDomain, code the errno
    // value: ENOENT, EACCES, EINVAL for a relative path or a NUL, ...).
    static std::optional<pid_t> launch(const std::string& path, const std::vector<std::string>& arguments,
                                       Error* error = nullptr);
};

}  // namespace platform::process
