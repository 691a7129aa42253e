/*
 * Prints the message to standard error and flushes it before aborting, as abort() need not flush
 * streams.
 */
#include "platform/dispatch/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void dispatchAssertionFailed(const std::string& message) {
    std::fprintf(stderr, "dispatch assertion failed: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform::detail
