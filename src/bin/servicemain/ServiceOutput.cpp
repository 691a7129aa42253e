/*
 * Prints a service program's messages and pairs each kind of error with its exit status, so main
 * can return the result directly.
 */
#include "ServiceOutput.h"

#include "platform/fs/Root.h"
#include "platform/log/Log.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

ServiceOutput::ServiceOutput(std::string program, std::string usage)
    : program_(std::move(program)), usage_(std::move(usage)) {}

int ServiceOutput::usageError() const {
    std::fputs(usage_.c_str(), stderr);
    return 2;
}

int ServiceOutput::failure(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
    return 1;
}

void ServiceOutput::announceReady() {
    std::printf("ready\n");
    // Standard output is fully buffered on a pipe; without the flush the line could stay unseen
    // while the service runs.
    std::fflush(stdout);
}

void ServiceOutput::logToSandboxFile(bool onlyIfWritable) {
    if (!platform::fs::isSandbox())
        return;
    std::string logFile = platform::fs::underRoot("/var/log/arvenel/arvenel.log").string();
    // With onlyIfWritable, a log file that does not exist yet also fails this test, and the log
    // setting stays unchanged.
    if (!onlyIfWritable || ::access(logFile.c_str(), W_OK) == 0)
        platform::log::setLogFile(logFile);
}
