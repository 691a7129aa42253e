#pragma once
// Runs a program to completion: the executable at a path with an argument
// vector (never through a shell, never searched for on PATH), its standard
// input, output and error each connected to a pipe of ours. The input text is
// written while the output is read, all three streams through one poll loop,
// so neither side can block the other whatever the sizes. The call returns
// once both output streams reached end of file and the child was reaped;
// there is no time-out.
//
// The child inherits the environment and working folder, with default signal
// handling and no blocked signals, and none of our other file descriptors.
// Any thread may call; calls do not share state.

#include "platform/foundation/Error.h"
#include "platform/process/SubprocessResult.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

struct SubprocessOptions {
    // Written to the child's standard input, which is then closed so that it
    // sees end of file. Without it the input is closed at once.
    std::optional<std::string> standardInput;
    // The most kept of each output stream; the rest is drained and dropped.
    std::size_t maxOutputBytes = 64 * 1024 * 1024;
};

class Subprocess {
public:
    // The error domain of a program that could not be started; the code is
    // the errno value (ENOENT for a missing executable, EACCES, EINVAL for a
    // path or argument holding a NUL, ...).
    static constexpr const char* kErrorDomain = "platform.process";

    // The result; nothing when the program could not be started, with the
    // reason in `error`. `arguments` follow the program's own name, which is
    // the path.
    static std::optional<SubprocessResult> run(const std::string& path, const std::vector<std::string>& arguments,
                                               const SubprocessOptions& options = {}, Error* error = nullptr);
};

}  // namespace platform::process
