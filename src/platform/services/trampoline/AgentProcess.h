#pragma once
// One per-user agent process started by the trampoline:
//
//   hxuseragentd --uid <uid> --trampoline <unique name> [--root <folder>] [--address <bus>]
//
// with two descriptors of its own: 3, the read end of a lifeline whose write
// end only the trampoline holds (when the trampoline ends, however it ends,
// the agent reads end-of-file and stops), and 4, on which the agent writes
// "ready <its unique name on the bus>" once it owns its name. start() returns
// only after that line (or a failure, within a bound); the trampoline then
// calls the agent at that unique name, which no other process can take. The
// destructor stops the agent and reaps it.

#include "platform/foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform::services::trampoline {

class AgentProcess {
public:
    struct Options {
        std::string program;         // the hxuseragentd executable
        std::string root;            // empty: the agent's default
        std::string busAddress;      // empty: the system bus
        std::string trampolineName;  // the trampoline's unique name on the bus
    };
    static constexpr std::chrono::seconds kStartTimeout{10};
    static constexpr int kLifelineFd = 3;
    static constexpr int kReadyFd = 4;

    // Starts the agent of `uid` and waits until it serves; nothing, with
    // `error`, when it could not be started or did not become ready in time.
    static std::unique_ptr<AgentProcess> start(const Options& options, std::uint32_t uid, Error* error = nullptr);

    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The agent's unique name on the bus (":1.42").
    const std::string& busName() const { return busName_; }
    // Whether the agent has ended, waiting at most `grace` for it (it is
    // reaped then).
    bool hasEnded(std::chrono::milliseconds grace = std::chrono::milliseconds(0));
    // Whether the child `pid` has ended, without reaping it, so any thread
    // may ask; a child already reaped has ended too.
    static bool hasExited(pid_t pid);

private:
    AgentProcess(pid_t pid, int lifeline) : pid_(pid), lifeline_(lifeline) {}
    // Stops the agent: the lifeline first, then SIGTERM, SIGKILL after a bound.
    void stop();

    pid_t pid_;
    int lifeline_;
    std::string busName_;
};

}  // namespace platform::services::trampoline
