#pragma once
// Runs a program to completion and answers its standard output as text. The
// program is started directly from its path with an argument vector (never
// through a shell); the caller's thread blocks until it exits, with no
// time-out. Class operations only, no state.
//
// The answer is nothing (and a log line says why) when the program cannot be
// started, when it exits with a non-zero status and wrote to its standard
// error, when its output is not UTF-8, or when its output was too large to
// keep whole. A non-zero exit without error output is not a failure: its
// standard output is answered. Callers that need the exit status pass a
// pointer, written whenever the program ran.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HXTaskRunning {
public:
    static std::optional<std::string> getOutputForLaunchedTaskWithPath(const std::string& path,
                                                                       const std::vector<std::string>& arguments);
    static std::optional<std::string> getOutputForLaunchedTaskWithPath(const std::string& path,
                                                                       const std::vector<std::string>& arguments,
                                                                       std::int32_t* returningError);
    // `writingStandardIn` is given to the program, followed by end of file.
    static std::optional<std::string> getOutputForLaunchedTaskWithPath(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::optional<std::string>& writingStandardIn, std::int32_t* returningError);
};
