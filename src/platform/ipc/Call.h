#pragma once
// A call of a member of a service's interface, and what answers it.

#include "platform/foundation/Error.h"
#include "platform/ipc/Argument.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ipc {

// How long a call may wait for its reply. Nothing means without limit: the
// caller relies on the reply or the error arriving, which the layer
// guarantees while the bus lives. The bus library's own default is never used.
using Timeout = std::optional<std::chrono::microseconds>;
inline constexpr Timeout kNoTimeout = std::nullopt;

struct Call {
    std::string member;  // the D-Bus member name
    Arguments arguments;
    std::vector<WireType> replyTypes;
    Timeout timeout = kNoTimeout;
};

// Exactly one of the two runs for each call.
using ReplyHandler = std::function<void(Arguments reply)>;
using ErrorHandler = std::function<void(const Error& error)>;

}  // namespace platform::ipc
