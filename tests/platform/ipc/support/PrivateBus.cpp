#include "PrivateBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ipc_testing {
namespace {

// The sandbox bus configuration with this process's uid as the services'
// user, in a file of its own; empty when it cannot be written.
std::string writeConfig() {
    std::ifstream in(std::string(ARVENEL_SOURCE_DIR) + "/resources/dbus/sandbox-bus.conf");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const std::string placeholder = "@SERVICES_UID@";
    for (auto at = config.find(placeholder); at != std::string::npos; at = config.find(placeholder))
        config.replace(at, placeholder.size(), std::to_string(::getuid()));
    char path[] = "/tmp/arvenel-test-bus-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    bool written = ::write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    ::close(fd);
    return written ? path : std::string();
}

}  // namespace

PrivateBus::PrivateBus() {
    if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
        previousAddress_ = previous;
    std::string config = writeConfig();
    if (config.empty())
        return;
    std::string configArgument = "--config-file=" + config;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    std::string fdArgument = "--print-address=" + std::to_string(pipeFds[1]);
    std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), configArgument.data(), fdArgument.data(),
                               const_cast<char*>("--nofork"), nullptr};
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The bus ends with the test, also when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(125);
        // Keep the write end open across exec; close the read end.
        ::fcntl(pipeFds[1], F_SETFD, 0);
        ::execvp("dbus-daemon", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return;
    }
    pid_ = pid;
    // The address line, with a bound: a daemon that never starts fails the test.
    std::string line;
    pollfd fd{pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&fd, 1, 10000) > 0) {
        char buffer[512];
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ::unlink(config.c_str());  // read once the bus printed its address
    auto end = line.find('\n');
    if (end == std::string::npos) {
        kill();
        return;
    }
    address_ = line.substr(0, end);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
    kill();
    if (previousAddress_)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_->c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

void PrivateBus::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string PrivateBus::buildPath(const std::string& relative) {
    return std::string(ARVENEL_BINARY_DIR) + "/" + relative;
}

}  // namespace ipc_testing
