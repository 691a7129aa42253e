#pragma once
// The workspace stand-in: opens an application, which here is an executable
// file started with an argument vector (never through a shell), in a session
// of its own with standard input from /dev/null. The call does not wait for
// the program; the completion runs on a global queue with the error, or with
// no error and the process id. The program is reaped when it ends.
//
// A path that is not absolute, does not exist, is not a regular file or is
// not executable is an error (domain platform::process::Subprocess's, code
// EINVAL, ENOENT, EACCES); an application that is not there is also recorded
// in the actions file ("openApplication", with the path and arguments), since
// on a sandbox machine the tools a person asks for are often missing.
// Any thread.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::workspace {

class Workspace {
public:
    using Completion = std::function<void(std::optional<Error>, std::int64_t pid)>;

    static void openApplication(const std::string& path, const std::vector<std::string>& arguments,
                                Completion completion);
};

}  // namespace platform::workspace
