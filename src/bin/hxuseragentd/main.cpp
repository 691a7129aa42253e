// The stand-in per-user agent, started by the user trampoline.
//
//   hxuseragentd --uid <uid> --trampoline <unique name> [--root <folder>] [--address <bus address>]
//
// Reads its user's record from the directory under --root, then, when it
// runs as root, becomes that user (group list, group and user; there is no
// way back) before it touches the bus. It serves "corvane.hxuseragent.uid<uid>"
// to the trampoline named by --trampoline only (see UserAgentService), writes
// "ready <its unique name>" on descriptor 4 once it does, and stops when descriptor 3 (the
// trampoline's lifeline) reaches its end, on SIGTERM or SIGINT, or when the
// bus goes away. Exit status: 0 when stopped, 1 when it cannot serve, 2 for
// bad arguments, 3 when the bus dropped it.

#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/useragent/UserAgentService.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kLifelineFd = 3;
constexpr int kReadyFd = 4;

void usage() {
    std::fprintf(stderr, "usage: hxuseragentd --uid <uid> --trampoline <unique name> [--root <folder>] "
                         "[--address <bus address>]\n");
}

std::optional<std::uint32_t> parseUID(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value >= UINT_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Gives up root for good: supplementary groups, then group, then user, then
// checks that root cannot be taken back.
bool becomeUser(std::uint32_t uid, std::uint32_t gid) {
    gid_t group = gid;
    if (::setgroups(1, &group) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        return false;
    return ::setuid(0) != 0 && ::getuid() == uid && ::geteuid() == uid && ::getegid() == gid;
}

}  // namespace

int main(int argc, char** argv) {
    std::string uidText, trampolineName, root, address;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (i + 1 < argc && (argument == "--uid" || argument == "--trampoline" || argument == "--root" ||
                             argument == "--address")) {
            std::string value = argv[++i];
            (argument == "--uid" ? uidText : argument == "--trampoline" ? trampolineName
                                         : argument == "--root"          ? root
                                                                         : address) = value;
        } else {
            usage();
            return 2;
        }
    }
    auto uid = parseUID(uidText);
    if (!uid || *uid == 0 || trampolineName.empty()) {
        usage();
        return 2;
    }
    if (!root.empty())
        platform::fs::setRoot(root);
    std::signal(SIGPIPE, SIG_IGN);

    platform::Error error;
    auto user = platform::services::useragent::TargetUser::load(*uid, &error);
    if (!user) {
        std::fprintf(stderr, "hxuseragentd: %s\n", error.description().c_str());
        return 1;
    }
    if (::geteuid() == 0) {
        if (user->gid() == 0 || !becomeUser(user->uid(), user->gid())) {
            std::fprintf(stderr, "hxuseragentd: cannot become uid %u\n", *uid);
            return 1;
        }
    } else if (::geteuid() != *uid && !platform::fs::isSandbox()) {
        // Only a sandbox runs every service as one user.
        std::fprintf(stderr, "hxuseragentd: runs as uid %u, not as uid %u\n", ::geteuid(), *uid);
        return 1;
    }
    std::string logFile = platform::fs::underRoot("/var/log/arvenel/arvenel.log").string();
    if (platform::fs::isSandbox() && ::access(logFile.c_str(), W_OK) == 0)
        platform::log::setLogFile(logFile);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    platform::services::useragent::UserAgentService agent(*user);
    static std::atomic<bool> dropped{false};
    agent.setDisconnectedHandler([] {
        dropped.store(true);
        ::kill(::getpid(), SIGUSR1);
    });
    if (!agent.start(address, trampolineName, &error)) {
        std::fprintf(stderr, "hxuseragentd: %s\n", error.description().c_str());
        return 1;
    }
    if (isOpen(kReadyFd)) {
        std::string ready = "ready " + agent.uniqueName() + "\n";
        [[maybe_unused]] ssize_t written = ::write(kReadyFd, ready.data(), ready.size());
        ::close(kReadyFd);
    }
    if (isOpen(kLifelineFd)) {
        std::thread([] {
            char byte;
            while (true) {
                ssize_t n = ::read(kLifelineFd, &byte, 1);
                if (n == 0 || (n < 0 && errno != EINTR))
                    break;
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }

    int signal = 0;
    sigwait(&signals, &signal);
    agent.stop();
    return dropped.load() ? 3 : 0;
}
