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

#include "bin/servicemain/ServiceArguments.h"
#include "bin/servicemain/ServiceLifetime.h"
#include "bin/servicemain/ServiceOutput.h"
#include "platform/services/platformd/PlatformInterfaces.h"
#include "platform/services/platformd/PlatformServices.h"

int main(int argc, char** argv) {
    const ServiceOutput output("hxplatformd", "usage: hxplatformd [--root <folder>] [--address <bus address>]\n");
    auto arguments = ServiceArguments::parse(argc, argv, {"--root", "--address"});
    if (!arguments)
        return output.usageError();
    arguments->applyRoot();
    ServiceOutput::logToSandboxFile();

    ServiceLifetime lifetime;
    platform::services::platformd::PlatformServices services(platform::services::platformd::makePlatformInterfaces());
    services.setDisconnectedHandler(lifetime.disconnectedHandler());
    platform::Error error;
    if (!services.start(arguments->value("--address"), &error))
        return output.failure(error.description());
    ServiceOutput::announceReady();
    return lifetime.runUntilStopped(services);
}
