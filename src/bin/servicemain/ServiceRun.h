#pragma once
// The running part of a stand-in service program, once its options are read:
// the stop signals are blocked before the service is made (so no thread it
// starts takes them), the service takes its name, says "ready", and serves
// until the program is told to stop (exit status 0) or the bus drops it (3).
// A service that cannot start prints why and ends with status 1.

#include "bin/servicemain/ServiceArguments.h"
#include "bin/servicemain/ServiceLifetime.h"
#include "bin/servicemain/ServiceOutput.h"
#include "platform/foundation/Error.h"

#include <string>

// `make()` answers the service (a pointer); `start(service, error)` takes its name.
template <typename Make, typename Start>
int serveUntilStopped(const ServiceOutput& output, Make make, Start start) {
    ServiceLifetime lifetime;
    auto service = make();
    service->setDisconnectedHandler(lifetime.disconnectedHandler());
    platform::Error error;
    if (!start(*service, &error))
        return output.failure(error.description());
    ServiceOutput::announceReady();
    return lifetime.runUntilStopped(*service);
}

// The whole of a program whose only options are --root and --address, and
// whose service starts with `start(busAddress, error)`. The service is made
// once the root is in place: it may read files under it.
template <typename Make>
int runBusService(int argc, char** argv, const std::string& program, Make make) {
    const ServiceOutput output(program, "usage: " + program + " [--root <folder>] [--address <bus address>]\n");
    auto arguments = ServiceArguments::parse(argc, argv, {"--root", "--address"});
    if (!arguments)
        return output.usageError();
    arguments->applyRoot();
    ServiceOutput::logToSandboxFile();
    const std::string busAddress = arguments->value("--address");
    return serveUntilStopped(output, make,
                             [&busAddress](auto& service, platform::Error* error) { return service.start(busAddress, error); });
}
