#pragma once
// The trampoline's agents, one per target uid: started on first need, and
// dropped once they have ended, so that the next call starts a new one.
//
// Threads: every member runs on the trampoline's serial service queue, and
// every answer is given there too, in the order the requests came, also for
// requests that arrive while their agent is starting. Starting (which waits
// for the new process) and stopping happen on a queue of their own.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/services/trampoline/AgentProcess.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::trampoline {

class AgentPool : public std::enable_shared_from_this<AgentPool> {
public:
    // The agent's unique name on the bus, or nothing with the reason.
    using Ready = std::function<void(const std::optional<std::string>& agent, const Error& error)>;

    // Decides whether a started agent, at its unique bus name, may be used;
    // `done` runs once, on the service queue.
    using Verify = std::function<void(const std::string& agent, std::function<void(bool trusted)> done)>;
    // An agent that serves: its unique name on the bus and its process.
    struct ServingAgent {
        std::string busName;
        pid_t pid = -1;
    };
    // Told on the service queue when the agent of a uid starts serving
    // (after the requests that waited for it got it) and when it is dropped
    // (nothing). Not told when the pool stops.
    using Serving = std::function<void(std::uint32_t uid, const std::optional<ServingAgent>& agent)>;

    AgentPool(AgentProcess::Options options, QueuePtr serviceQueue, Verify verify = nullptr, Serving serving = nullptr);
    ~AgentPool();

    // Service queue. `ready` runs on the service queue, at once when the
    // agent of `uid` is running.
    void withAgent(std::uint32_t uid, Ready ready);
    // How long an agent that stopped answering may take to end.
    static constexpr std::chrono::milliseconds kEndingGrace{200};

    // Service queue: drops the agent of `uid` if it has ended, waiting at most
    // `grace` for it to end (after a call it did not answer).
    void dropIfEnded(std::uint32_t uid, std::chrono::milliseconds grace = std::chrono::milliseconds(0));
    // Stops every agent (waits for them).
    void stopAll();

private:
    struct Agent {
        std::uint64_t generation = 0;
        std::shared_ptr<AgentProcess> process;  // set once running
        std::vector<Ready> waiting;
    };

    void startAgent(std::uint32_t uid, std::uint64_t generation);
    void started(std::uint32_t uid, std::uint64_t generation, std::shared_ptr<AgentProcess> process,
                 const Error& error);
    // Hands a started (and verified) agent to the requests waiting for it.
    void ready(std::uint32_t uid, std::uint64_t generation, std::shared_ptr<AgentProcess> process);
    // Stops and reaps an agent away from the service queue.
    void release(std::shared_ptr<AgentProcess> process);

    AgentProcess::Options options_;
    QueuePtr serviceQueue_;
    QueuePtr spawnQueue_;
    Verify verify_;
    Serving serving_;
    std::uint64_t nextGeneration_ = 1;
    std::map<std::uint32_t, Agent> agents_;
};

}  // namespace platform::services::trampoline
