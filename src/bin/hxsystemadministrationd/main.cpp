// The stand-in system-administration daemon.
//
//   hxsystemadministrationd [--root <folder>] [--address <bus address>]
//
// Serves "corvane.hxsystemadministration" on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"). Runs until SIGTERM or SIGINT, or until
// the bus goes away. Exit status: 0 after a signal, 1 when it cannot serve,
// 2 for bad arguments, 3 when the bus dropped it, 75 at a failure point.
//
// Before it serves it undoes what a user creation it did not finish left.
// Under a sandbox root only, ARVENEL_SYSADMIN_FAIL_AT ("after-home",
// "after-record", "between-users") makes it stop dead at that step of a user
// creation, as a crash would, for tests of that undoing.

#include "bin/servicemain/ServiceRun.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/services/directory/ShadowFile.h"
#include "platform/services/sysadmin/SystemAdministrationDaemon.h"

#include <memory>

int main(int argc, char** argv) {
    // The users' verifiers are this service's to read and write.
    platform::services::ShadowFile::install();
    using platform::services::sysadmin::SystemAdministrationDaemon;
    return runBusService(argc, argv, "hxsystemadministrationd", [] {
        auto daemon = std::make_unique<SystemAdministrationDaemon>();
        // The system's notices reach every process on the daemon's bus.
        daemon->setUserAddedNotice([](const std::string& busAddress) {
            static platform::ipc::DistributedNotificationCenter center(busAddress);
            center.postNotification(SystemAdministrationDaemon::kUserWasAddedNotification);
        });
        return daemon;
    });
}
