#pragma once
// Who made an incoming call, as the bus says: never taken from the message.

#include <string>
#include <sys/types.h>

namespace platform::ipc {

struct CallContext {
    static constexpr uid_t kUnknownUid = static_cast<uid_t>(-1);

    // The caller's uid as the bus knows it (the credentials of its socket).
    uid_t uid = kUnknownUid;
    // The caller's unique connection name (":1.42").
    std::string sender;
    // The D-Bus member that was called.
    std::string member;
    // The interface whose member was called ("corvane.HXSAProtocol").
    std::string interfaceName{};
};

}  // namespace platform::ipc
