#pragma once
// Which user the current setup session targets, and who may bind a
// connection to that user's agent. The session is the one the
// system-administration daemon recorded (its state file first, then its
// answers file: see sysadmin/SysadminFiles.h):
//
// - a per-user run names its target user ("TargetUID");
// - a session before any user existed (the first-boot types name no target)
//   targets the account setup created in it: the newest local user of the
//   directory (the highest uid from 501);
// - without a session there is no target, and nobody may bind.
//
// A caller may bind only to that target, and only when it runs (uid from the
// bus) as root, as the setup user, or as the target user itself; in a
// sandbox, also as the user running the sandbox. Root (uid 0) is never a
// target.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::services::trampoline {

class SessionTarget {
public:
    static std::optional<std::uint32_t> targetUID();
    static std::uint32_t setupUID();
    // Whether a caller running as `callerUID` may bind to the agent of `uid`;
    // `why` says why not.
    static bool mayBind(uid_t callerUID, std::uint32_t uid, std::string* why = nullptr);
};

}  // namespace platform::services::trampoline
