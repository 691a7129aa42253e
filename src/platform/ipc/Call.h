#pragma once
// A call of a member of a service's interface, and what answers it.

#include "platform/foundation/Error.h"
#include "platform/ipc/Argument.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::ipc {

// How long a call may wait for its reply. Every call has one: a service
// that is alive but silent ends the call with a TimedOut error once it has
// passed. The bus library's own default is never used.
using Timeout = std::chrono::microseconds;
// The bound of a call whose caller names none.
inline constexpr Timeout kDefaultCallTimeout = std::chrono::minutes(2);

struct Call {
    std::string member;  // the D-Bus member name
    Arguments arguments;
    std::vector<WireType> replyTypes;
    Timeout timeout = kDefaultCallTimeout;
    // Keys of SecretDictionary replies whose string values are secrets.
    std::vector<std::string> replySecretKeys = {};
    // A service's call of a peer (ServiceListener::callPeer): the outcome
    // runs on the bus's loop thread as it is read, not on the service's
    // queue. Only for a handler that passes it on and never waits.
    bool answerOnLoop = false;
};

// Exactly one of the two runs for each call.
using ReplyHandler = std::function<void(Arguments reply)>;
using ErrorHandler = std::function<void(const Error& error)>;

}  // namespace platform::ipc
