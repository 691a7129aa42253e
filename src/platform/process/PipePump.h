#pragma once
// Moves the bytes of a running child's three standard streams: writes the
// input text to its standard input while reading its output and error, in one
// poll loop, until all three pipes are done. A write to a child that stopped
// reading ends the input quietly (no SIGPIPE reaches the process).

#include "platform/process/SubprocessResult.h"
#include "platform/process/UniqueFd.h"

#include <cstddef>
#include <string>

namespace platform::process {

class PipePump {
public:
    // `input` must stay alive during pump(); the write end of the input pipe
    // must be non-blocking.
    PipePump(UniqueFd inputWrite, UniqueFd outputRead, UniqueFd errorRead, const std::string& input,
             std::size_t maxOutputBytes);

    // Runs until the child closed its output and error and the input is
    // written or refused, filling the result's streams.
    void pump(SubprocessResult& result);

private:
    void writeInput();
    // Reads what is ready; closes the pipe at end of file.
    void readInto(UniqueFd& pipe, std::string& text, bool& truncated);

    UniqueFd input_;
    UniqueFd output_;
    UniqueFd error_;
    const std::string& inputText_;
    std::size_t written_ = 0;
    std::size_t maxOutputBytes_;
};

}  // namespace platform::process
