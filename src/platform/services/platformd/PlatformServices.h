#pragma once
// The platform-services process, hxplatformd: the stand-in for the platform
// services other processes reach across the bus (network configuration, time
// zone, and later Wi-Fi and location), each one an interface of its own.
//
// - It owns the named service "corvane.platform" and offers every interface
//   at one object, "/corvane/platform"; an interface is named
//   "corvane.platform.<Name>" and is one PlatformInterface class (see
//   PlatformInterface.h; the list is PlatformInterfaces.cpp).
// - It runs as root and does its work against the root folder (--root), so
//   the same binary serves tests, a sandbox and a real machine.
// - Callers: the uid comes from the bus, never from a message. Each call is
//   checked on the loop thread against the called interface's mayCall (root
//   and the setup user only, unless the interface says otherwise); a refused
//   call gets an access-denied error and does nothing. The bus policy
//   (resources/dbus/corvane.platform.conf on a real machine) says the same.
// - Handlers run on the process's concurrent queue and answer exactly once.
//
// The program reaches it through platform/services/platformd/client, whose
// every call has a finite time-out.

#include "platform/foundation/Error.h"
#include "platform/log/Log.h"
#include "platform/services/host/ServiceHost.h"
#include "platform/services/platformd/PlatformInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::services::platformd {

class PlatformServices {
public:
    static constexpr const char* kServiceName = "corvane.platform";
    static constexpr const char* kObjectPath = "/corvane/platform";

    explicit PlatformServices(std::vector<std::unique_ptr<PlatformInterface>> interfaces);
    ~PlatformServices();

    // Takes the name on the bus at `busAddress` (empty: the system bus) and
    // starts serving. False, with `error`, when it cannot.
    bool start(const std::string& busAddress, Error* error);
    void stop();
    // Called when the bus drops the process's connection.
    void setDisconnectedHandler(std::function<void()> handler);

    // Whether a caller of `uid` may call `member` of `interfaceName`.
    bool mayCall(uid_t uid, const std::string& interfaceName, const std::string& member) const;

private:
    const PlatformInterface* interfaceNamed(const std::string& name) const;

    platform::log::Logger log_{kServiceName, "platformd"};
    std::vector<std::unique_ptr<PlatformInterface>> interfaces_;
    ServiceHost host_;
};

}  // namespace platform::services::platformd
