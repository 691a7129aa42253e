/*
 * Answers the user id the program acts as; an override that does not parse falls back to the
 * process's own.
 */
#include "platform/fs/ProgramUser.h"

#include "platform/fs/Root.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace platform::fs {

uid_t programUserID() {
    if (isSandbox()) {
        // strtoul would accept leading spaces and a sign, so the first character must be a digit.
        if (const char* text = std::getenv("ARVENEL_UID"); text && *text >= '0' && *text <= '9') {
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(text, &end, 10);
            if (errno == 0 && end && *end == '\0' && value <= std::numeric_limits<uid_t>::max())
                return static_cast<uid_t>(value);
        }
    }
    return ::getuid();
}

}  // namespace platform::fs
