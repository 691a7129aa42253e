// The stand-in system-administration daemon.
//
//   hxsystemadministrationd [--root <folder>] [--address <bus address>]
//
// Serves "corvane.hxsystemadministration" on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"). Runs until SIGTERM or SIGINT, or until
// the bus goes away. Exit status: 0 after a signal, 1 when it cannot serve,
// 2 for bad arguments, 3 when the bus dropped it.

#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/SystemAdministrationDaemon.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void usage() { std::fprintf(stderr, "usage: hxsystemadministrationd [--root <folder>] [--address <bus address>]\n"); }

}  // namespace

int main(int argc, char** argv) {
    std::string root, address;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if ((argument == "--root" || argument == "--address") && i + 1 < argc) {
            (argument == "--root" ? root : address) = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    if (!root.empty())
        platform::fs::setRoot(root);
    if (platform::fs::isSandbox())
        platform::log::setLogFile(platform::fs::underRoot("/var/log/arvenel/arvenel.log").string());

    // Signals are taken by sigwait below, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    platform::services::sysadmin::SystemAdministrationDaemon daemon;
    static std::atomic<bool> dropped{false};
    daemon.setDisconnectedHandler([] {
        dropped.store(true);
        ::kill(::getpid(), SIGUSR1);
    });
    platform::Error error;
    if (!daemon.start(address, &error)) {
        std::fprintf(stderr, "hxsystemadministrationd: %s\n", error.description().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&signals, &signal);
    daemon.stop();
    return dropped.load() ? 3 : 0;
}
