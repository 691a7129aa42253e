#pragma once
// An open user-client connection of a device service. Methods may be called
// from any thread at the same time; an implementation serialises what it needs.

#include "platform/devices/MethodCall.h"

#include <cstdint>

namespace platform::devices {

class UserClient {
public:
    virtual ~UserClient() = default;
    // Answers method `selector`; a non-zero result means the reply is ignored.
    virtual std::uint32_t externalMethod(std::uint32_t selector, const MethodInput& input,
                                         MethodOutput& output) = 0;
    // Sets the port that receives the connection's notifications of `type`,
    // with `reference` passed back in each; a service without notifications
    // answers "unsupported".
    virtual std::uint32_t setNotificationPort(std::uint32_t type, std::uint32_t port, std::uint64_t reference);
};

}  // namespace platform::devices
