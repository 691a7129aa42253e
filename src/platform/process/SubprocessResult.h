#pragma once
// How a program that ran ended, and what it wrote.

#include <string>

namespace platform::process {

struct SubprocessResult {
    // The exit code; when terminatedBySignal, the number of the signal.
    int exitStatus = 0;
    bool terminatedBySignal = false;
    std::string standardOutput;
    std::string standardError;
    // The stream went past the caller's limit: what followed was read and
    // dropped, so the kept text is not all the program wrote.
    bool outputTruncated = false;
    bool errorTruncated = false;
};

}  // namespace platform::process
