#pragma once
// The uid the program believes it runs as. On a real machine that is the
// process's real user id. A sandbox run (a root other than "/") may set
// ARVENEL_UID to the uid the run stands for (the setup user, or the user of
// a per-user run), so a program started by an ordinary developer can play
// those parts; the variable is ignored on a real machine, and services never
// read it (they take the caller's uid from the bus).

#include <sys/types.h>

namespace platform::fs {

// ARVENEL_UID (a decimal number, nothing else) when the root is a sandbox,
// else getuid().
uid_t programUserID();

}  // namespace platform::fs
