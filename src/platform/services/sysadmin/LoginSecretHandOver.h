#pragma once
// Hands the login password of a switch to the new user's agent, which
// answers getLocalUserSecret: with it in that user's own run of setup (it
// needs the password to sign in to the cloud account with a nearby device).
//
// The daemon holds the password in memory only while it hands it over: once,
// to the user trampoline on "corvane.platform.LoginSecret"
// (useragent/LoginSecretContract.h), which takes it only from the daemon's
// user and passes it only to the agent of that uid. The hand-over is bounded;
// its outcome is one log line without the secret, and `done` runs exactly
// once either way (the switch goes on without the secret; the user's run
// then finds no password and passes over the nearby sign-in).

#include "platform/foundation/Secret.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <cstdint>
#include <functional>

namespace platform::ipc {
class ServiceListener;
}

namespace platform::services::sysadmin {

class LoginSecretHandOver {
public:
    // `listener`: the daemon's own connection (nothing before it serves).
    explicit LoginSecretHandOver(std::function<ipc::ServiceListener*()> listener);

    void handOver(std::uint32_t uid, Secret secret, std::function<void(bool handed)> done);

private:
    std::function<ipc::ServiceListener*()> listener_;
    log::Logger log_{kServiceName, "daemon"};
};

}  // namespace platform::services::sysadmin
