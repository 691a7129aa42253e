#pragma once
// The one line form of the library's diagnostics on standard output, and its
// lines to the system log. No line ever carries key material.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorm {

// "zorm:pid:-1,:<function>:<line>:"
std::string linePrefix(std::string_view function, std::uint32_t line);
// The prefix, a space, the text and a newline, written to standard output in
// one piece and flushed.
void printLine(std::string_view function, std::uint32_t line, std::string_view text);
// The REQUIRE line for a failed condition at `file`:`line`.
std::string requireLine(std::string_view file, std::uint32_t line);

// The system log, at error and informational priority.
void systemLogError(std::string_view text);
void systemLogInfo(std::string_view text);

}  // namespace zorm
