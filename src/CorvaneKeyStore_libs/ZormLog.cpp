/*
 * Builds the library's diagnostic lines and writes them to standard output, passes other messages
 * to the system log, and ends the process when a required condition fails. Standard output is
 * reached through writeOut alone, and its lines share the start that linePrefix builds.
 */
#include "CorvaneKeyStore_libs/ZormLog.h"

#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "platform/log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace zorm {
namespace {

void writeOut(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed at once because abort, which follows in REQUIRE_func, need not flush stdio buffers.
    std::fflush(stdout);
}

}  // namespace

std::string linePrefix(std::string_view function, std::uint32_t line) {
    return "zorm:pid:-1,:" + std::string(function) + ":" + std::to_string(line) + ":";
}

void printLine(std::string_view function, std::uint32_t line, std::string_view text) {
    writeOut(linePrefix(function, line) + " " + std::string(text) + "\n");
}

// The prefix is fixed; the failing place stands in the brackets, as in (aeskeywrap:171).
std::string requireLine(std::string_view file, std::uint32_t line) {
    return linePrefix("REQUIRE_func", 1029) + " failed REQUIRE condition (" + std::string(file) + ":" +
           std::to_string(line) + ")\n\n";
}

void systemLogError(std::string_view text) {
    platform::log::writeLegacy(LOG_ERR, text);
}

void systemLogInfo(std::string_view text) {
    platform::log::writeLegacy(LOG_INFO, text);
}

}  // namespace zorm

extern "C" void zorm_log_connection_failed(const char* function, uint32_t line) {
    zorm::printLine(function ? function : "", line, "zorm connection failed");
}

extern "C" void zorm_log_unpack_failed(const char* function, uint32_t line) {
    zorm::printLine(function ? function : "", line, "unpack data failed");
}

extern "C" uint64_t REQUIRE_func(uint64_t condition, uint32_t line, const char* file) {
    // Only bit 0 counts, so 2 fails and 3 passes.
    if (condition & 1) return condition;
    zorm::writeOut(zorm::requireLine(file ? file : "", line));
    std::abort();
}
