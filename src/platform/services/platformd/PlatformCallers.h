#pragma once
// Who the platform services trust: root, the setup user (its uid as the
// system-administration daemon's answers file names it, 248 by default), and
// the process's own user, so that a sandbox run by an ordinary user works as
// on a real machine, where the process runs as root. A uid the bus could not
// tell is never trusted.

#include <sys/types.h>

namespace platform::services::platformd {

class PlatformCallers {
public:
    static bool isTrusted(uid_t uid);
};

}  // namespace platform::services::platformd
