// The stand-in user trampoline.
//
//   hxusertrampolined [--root <folder>] [--address <bus address>] [--agent <hxuseragentd>]
//   hxusertrampolined [--root <folder>] --prepare-for-uid <uid>
//
// Serves "corvane.hxusertrampoline" on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"), and starts the per-user agents from
// --agent (default: hxuseragentd beside this program). Runs until SIGTERM or
// SIGINT, or until the bus goes away; its agents end with it. Exit status: 0
// after a signal, 1 when it cannot serve, 2 for bad arguments, 3 when the
// bus dropped it.
//
// With --prepare-for-uid it only makes the root reachable for the agent of
// that user (see AgentRootAccess) and exits: 0 when it is, 1 otherwise.

#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/trampoline/AgentRootAccess.h"
#include "platform/services/trampoline/UserTrampoline.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

void usage() {
    std::fprintf(stderr, "usage: hxusertrampolined [--root <folder>] [--address <bus address>] [--agent <path>]\n"
                         "       hxusertrampolined [--root <folder>] --prepare-for-uid <uid>\n");
}

std::string besideThisProgram(const char* name) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

std::optional<std::uint32_t> parseUID(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value >= UINT_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, address, agent, prepareFor;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (i + 1 < argc && (argument == "--root" || argument == "--address" || argument == "--agent" ||
                             argument == "--prepare-for-uid")) {
            std::string value = argv[++i];
            (argument == "--root"      ? root
             : argument == "--address" ? address
             : argument == "--agent"   ? agent
                                       : prepareFor) = value;
        } else {
            usage();
            return 2;
        }
    }
    if (!root.empty())
        platform::fs::setRoot(root);

    if (!prepareFor.empty()) {
        auto uid = parseUID(prepareFor);
        if (!uid) {
            usage();
            return 2;
        }
        platform::Error error;
        if (!platform::services::trampoline::AgentRootAccess::prepare(*uid, &error)) {
            std::fprintf(stderr, "hxusertrampolined: %s\n", error.description().c_str());
            return 1;
        }
        return 0;
    }

    if (platform::fs::isSandbox())
        platform::log::setLogFile(platform::fs::underRoot("/var/log/arvenel/arvenel.log").string());
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    platform::services::trampoline::UserTrampoline trampoline(
        {agent.empty() ? besideThisProgram("hxuseragentd") : agent, root, address});
    static std::atomic<bool> dropped{false};
    trampoline.setDisconnectedHandler([] {
        dropped.store(true);
        ::kill(::getpid(), SIGUSR1);
    });
    platform::Error error;
    if (!trampoline.start(&error)) {
        std::fprintf(stderr, "hxusertrampolined: %s\n", error.description().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&signals, &signal);
    trampoline.stop();
    return dropped.load() ? 3 : 0;
}
