#pragma once
// The errors of the messaging layer: why a call got no answer from its
// service. A caller receives exactly one of them, or the reply, per call.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc {

class IpcError {
public:
    static constexpr const char* kDomain = "platform.ipc";
    // The user-info key of the D-Bus error name, when the bus or the service
    // answered with one.
    static constexpr const char* kBusErrorNameKey = "BusErrorName";

    enum Code : std::int64_t {
        // The service went away (its name lost its owner) before answering.
        Interrupted = 4097,
        // The connection is closed: the call was not sent.
        Invalidated = 4099,
        // No reply within the call's time-out.
        TimedOut = 4100,
        // Nobody owns the service's name.
        ServiceUnavailable = 4101,
        // The name's owner does not run as the user the service must run as.
        UntrustedService = 4102,
        // The service, or the bus, answered the call with an error.
        RemoteError = 4103,
        // The reply did not carry the values the member promises.
        InvalidReply = 4104,
        // The call could not be encoded or sent.
        SendFailed = 4105,
    };

    static Error make(Code code, std::string_view description, std::string_view busErrorName = {});
    // The code an error from the bus library maps to.
    static Code codeForBusErrorName(std::string_view busErrorName);
};

}  // namespace platform::ipc
