// The stand-in system-administration daemon.
//
//   hxsystemadministrationd [--root <folder>] [--address <bus address>]
//
// Serves "corvane.hxsystemadministration" on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"). Runs until SIGTERM or SIGINT, or until
// the bus goes away. Exit status: 0 after a signal, 1 when it cannot serve,
// 2 for bad arguments, 3 when the bus dropped it.

#include "bin/servicemain/ServiceArguments.h"
#include "bin/servicemain/ServiceLifetime.h"
#include "bin/servicemain/ServiceOutput.h"
#include "platform/services/sysadmin/SystemAdministrationDaemon.h"

int main(int argc, char** argv) {
    const ServiceOutput output("hxsystemadministrationd",
                               "usage: hxsystemadministrationd [--root <folder>] [--address <bus address>]\n");
    auto arguments = ServiceArguments::parse(argc, argv, {"--root", "--address"});
    if (!arguments)
        return output.usageError();
    arguments->applyRoot();
    ServiceOutput::logToSandboxFile();

    ServiceLifetime lifetime;
    platform::services::sysadmin::SystemAdministrationDaemon daemon;
    daemon.setDisconnectedHandler(lifetime.disconnectedHandler());
    platform::Error error;
    if (!daemon.start(arguments->value("--address"), &error))
        return output.failure(error.description());
    ServiceOutput::announceReady();
    return lifetime.runUntilStopped(daemon);
}
