// The stand-in per-user agent, started by the user trampoline.
//
//   hxuseragentd --uid <uid> --trampoline <unique name> [--root <folder>] [--address <bus address>]
//
// Reads its user's record from the directory under --root and opens the
// count of wrong passwords, connects to the bus and takes
// "corvane.hxuseragent.uid<uid>" (which only the trampoline's user may own),
// then, when it runs as root, becomes that user (group list, group and user;
// there is no way back) before it answers any call. It serves
// to the trampoline named by --trampoline only (see UserAgentService), writes
// "ready <its unique name>" on descriptor 4 once it does, and stops when descriptor 3 (the
// trampoline's lifeline) reaches its end, on SIGTERM or SIGINT, or when the
// bus goes away. Exit status: 0 when stopped, 1 when it cannot serve, 2 for
// bad arguments, 3 when the bus dropped it.

#include "bin/servicemain/ServiceArguments.h"
#include "bin/servicemain/ServiceLifetime.h"
#include "bin/servicemain/ServiceOutput.h"
#include "platform/fs/Root.h"
#include "platform/services/directory/ShadowFile.h"
#include "platform/services/useragent/UserAgentService.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kLifelineFd = 3;
constexpr int kReadyFd = 4;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Gives up root for good: supplementary groups, then group, then user, then
// checks that root cannot be taken back.
bool becomeUser(std::uint32_t uid, std::uint32_t gid) {
    gid_t group = gid;
    if (::setgroups(1, &group) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        return false;
    return ::setuid(0) != 0 && ::getuid() == uid && ::geteuid() == uid && ::getegid() == gid;
}

// Tells the trampoline, on its descriptor, which connection to let through.
void announceReady(const std::string& uniqueName) {
    if (!isOpen(kReadyFd))
        return;
    std::string ready = "ready " + uniqueName + "\n";
    [[maybe_unused]] ssize_t written = ::write(kReadyFd, ready.data(), ready.size());
    ::close(kReadyFd);
}

// Stops the agent (SIGTERM) once the trampoline's end of the lifeline closes.
void watchLifeline() {
    if (!isOpen(kLifelineFd))
        return;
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

}  // namespace

int main(int argc, char** argv) {
    // The users' verifiers are this service's to read and write.
    platform::services::ShadowFile::install();
    const ServiceOutput output("hxuseragentd",
                               "usage: hxuseragentd --uid <uid> --trampoline <unique name> [--root <folder>] "
                               "[--address <bus address>]\n");
    auto arguments = ServiceArguments::parse(argc, argv, {"--uid", "--trampoline", "--root", "--address"});
    if (!arguments)
        return output.usageError();
    auto uid = arguments->uid("--uid");
    std::string trampolineName = arguments->value("--trampoline");
    if (!uid || *uid == 0 || trampolineName.empty())
        return output.usageError();
    arguments->applyRoot();
    std::signal(SIGPIPE, SIG_IGN);

    platform::Error error;
    auto user = platform::services::useragent::TargetUser::load(*uid, &error);
    if (!user)
        return output.failure(error.description());
    // Opened while still root: the user cannot reach the count of guesses.
    std::shared_ptr<platform::services::useragent::PasswordFailureFile> failures =
        platform::services::useragent::PasswordFailureFile::open(*uid, &error);
    if (!failures)
        return output.failure("cannot keep the count of wrong passwords: " + error.description());
    if (::geteuid() != 0 && ::geteuid() != *uid && !platform::fs::isSandbox()) {
        // Only a sandbox runs every service as one user.
        return output.failure("runs as uid " + std::to_string(::geteuid()) + ", not as uid " + std::to_string(*uid));
    }

    ServiceLifetime lifetime;
    platform::services::useragent::UserAgentService agent(*user, failures);
    agent.setDisconnectedHandler(lifetime.disconnectedHandler());
    // The name is taken as the trampoline's user: no one else may own it.
    if (!agent.claim(arguments->value("--address"), trampolineName, &error))
        return output.failure(error.description());
    if (::geteuid() == 0 && (user->gid() == 0 || !becomeUser(user->uid(), user->gid())))
        return output.failure("cannot become uid " + std::to_string(*uid));
    ServiceOutput::logToSandboxFile(/*onlyIfWritable=*/true);
    agent.serve();
    announceReady(agent.uniqueName());
    watchLifeline();
    return lifetime.runUntilStopped(agent);
}
