// The platform-services process.
//
//   hxplatformd [--root <folder>] [--address <bus address>]
//
// Serves "corvane.platform" (its interfaces "corvane.platform.<Name>" at
// "/corvane/platform") on the system bus (or the bus at --address;
// DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root (default
// ARVENEL_ROOT, else "/"). Runs until SIGTERM or SIGINT, or until the bus
// goes away. Exit status: 0 after a signal, 1 when it cannot serve, 2 for
// bad arguments, 3 when the bus dropped it.

#include "bin/servicemain/ServiceRun.h"
#include "platform/services/platformd/PlatformInterfaces.h"
#include "platform/services/platformd/PlatformServices.h"

#include <memory>

int main(int argc, char** argv) {
    return runBusService(argc, argv, "hxplatformd", [] {
        using platform::services::platformd::PlatformServices;
        return std::make_unique<PlatformServices>(platform::services::platformd::makePlatformInterfaces());
    });
}
