#pragma once
// "corvane.platform.LoginSecret": how the login password the person typed for
// the switch to a new user reaches that user's agent, which answers
// getLocalUserSecret: with it (the user's own run of setup asks for it).
//
//   system-administration daemon --handOverLoginSecret:forUID:--> trampoline
//   trampoline --keepLoginSecret:--> the agent of that uid
//
// | where      | member                      | arguments          | reply   | callers                        |
// |------------|-----------------------------|--------------------|---------|--------------------------------|
// | trampoline | handOverLoginSecret:forUID: | secret, uid        | boolean | the daemon's user only (root   |
// |            |                             |                    |         | on a machine, the services'    |
// |            |                             |                    |         | own uid in a sandbox)          |
// | agent      | keepLoginSecret:            | secret             | boolean | the trampoline that started it |
//
// The trampoline hands the secret on only for the target user of the current
// setup session (SessionTarget), and only to that uid's agent; it keeps
// nothing itself. The agent keeps it in memory for its own life, never on
// disk. The secret travels as an argument of a call (a SecretString), which
// the sandbox's bus monitor does not write down; no reply or error carries it.

#include <chrono>

namespace platform::services::useragent {

inline constexpr const char* kLoginSecretInterfaceName = "corvane.platform.LoginSecret";
inline constexpr const char* kHandOverLoginSecretSelector = "handOverLoginSecret:forUID:";
inline constexpr const char* kKeepLoginSecretSelector = "keepLoginSecret:";

// How long the trampoline waits for the agent (starting it included: the
// agent's own start bound is 10 s).
inline constexpr std::chrono::seconds kKeepLoginSecretTimeout{15};
// How long the daemon waits for the trampoline's answer: longer than the
// trampoline's own wait, so the trampoline's answer decides.
inline constexpr std::chrono::seconds kHandOverLoginSecretTimeout{20};

}  // namespace platform::services::useragent
