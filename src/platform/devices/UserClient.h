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
};

}  // namespace platform::devices
