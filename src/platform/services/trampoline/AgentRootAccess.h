#pragma once
// Makes a machine root reachable for the agents that run as its users: when
// the trampoline runs as root and the root folder is a sandbox (a folder made
// private to its creator, under the temporary folder), an agent that has
// given up root could not even enter it. scripts/sandbox calls this once the
// sandbox is prepared, through
//
//   hxusertrampolined --root <sandbox> --prepare-for-uid <uid>
//
// For the user `uid` it lets everyone enter and read (never write) the
// folders from the root down to the agent's file, the user database and
// the user's home folder, as on a machine whose root is "/" (the file layer
// opens each folder on the way to refuse links), and read those two files
// (the database's verifier file stays root-only). Folders above the root are only checked: each
// must already be searchable by everyone. Nothing is created and no owner
// changes; the home itself must already belong to the user.

#include "platform/foundation/Error.h"

#include <cstdint>

namespace platform::services::trampoline {

class AgentRootAccess {
public:
    // False, with `error` naming the first folder or file that stays out of
    // reach, when the user's agent could not work under the root.
    static bool prepare(std::uint32_t uid, Error* error = nullptr);
};

}  // namespace platform::services::trampoline
