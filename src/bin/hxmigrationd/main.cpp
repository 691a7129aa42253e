// The migration framework's stand-in process.
//
//   hxmigrationd [--root <folder>] [--address <bus address>]
//
// Serves "corvane.platform.migration" (interface "corvane.platform.Migration"
// at "/corvane/platform/migration") on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"). A request a previous run left unfinished
// is resumed once it serves. Runs until SIGTERM or SIGINT, or until the bus
// goes away. Exit status: 0 after a signal, 1 when it cannot serve, 2 for
// bad arguments, 3 when the bus dropped it, 70 when its sources' file asks
// it to end mid-transfer, as a crash of the framework would.

#include "bin/servicemain/ServiceRun.h"
#include "platform/services/directory/ShadowFile.h"
#include "platform/services/migration/MigrationService.h"

#include <memory>

int main(int argc, char** argv) {
    // The incoming users' verifiers are written beside the daemon's.
    platform::services::ShadowFile::install();
    return runBusService(argc, argv, "hxmigrationd", [] {
        return std::make_unique<platform::services::migration::MigrationService>();
    });
}
