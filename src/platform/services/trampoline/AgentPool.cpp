/*
 * Keeps at most one agent entry per uid and queues requests on it until its process can be used. A
 * request either gets the running agent's bus name, joins the entry's waiting list, or creates the
 * entry and starts a process on the spawn queue. The result comes back to the service queue,
 * passes the optional verification, and only then answers the waiting requests. Generation numbers
 * tie each result to the entry that asked for it, so a late one cannot land in a newer entry.
 */
#include "platform/services/trampoline/AgentPool.h"

namespace platform::services::trampoline {

AgentPool::AgentPool(AgentProcess::Options options, QueuePtr serviceQueue, Verify verify, Serving serving)
    : options_(std::move(options)),
      serviceQueue_(std::move(serviceQueue)),
      spawnQueue_(DispatchQueue::makeSerial("corvane.hxusertrampoline.agents", QoS::UserInitiated)),
      verify_(std::move(verify)),
      serving_(std::move(serving)) {}

AgentPool::~AgentPool() { stopAll(); }

void AgentPool::stopAll() {
    std::map<std::uint32_t, Agent> agents;
    // Emptying the map first keeps the loop valid if a callback calls back into the pool, and
    // makes starts still under way find no entry.
    agents.swap(agents_);
    for (auto& [uid, agent] : agents) {
        for (Ready& ready : agent.waiting)
            ready(std::nullopt, Error("corvane.hxusertrampoline", 2));
        agent.process.reset();
    }
}

void AgentPool::withAgent(std::uint32_t uid, Ready ready) {
    dropIfEnded(uid);
    auto it = agents_.find(uid);
    if (it != agents_.end() && it->second.process) {
        ready(it->second.process->busName(), Error());
        return;
    }
    // An entry without a process is still starting or being verified, so the request joins it
    // instead of starting a second agent.
    if (it != agents_.end()) {
        it->second.waiting.push_back(std::move(ready));
        return;
    }
    Agent& agent = agents_[uid];
    // If uid 501 starts as generation 1, is stopped and is asked for again as generation 2, the
    // first start's result no longer matches and its process is released.
    agent.generation = nextGeneration_++;
    agent.waiting.push_back(std::move(ready));
    startAgent(uid, agent.generation);
}

void AgentPool::dropIfEnded(std::uint32_t uid, std::chrono::milliseconds grace) {
    auto it = agents_.find(uid);
    if (it == agents_.end() || !it->second.process || !it->second.process->hasEnded(grace))
        return;
    auto process = std::move(it->second.process);
    agents_.erase(it);
    release(std::move(process));
    if (serving_)
        serving_(uid, std::nullopt);
}

void AgentPool::startAgent(std::uint32_t uid, std::uint64_t generation) {
    // A weak reference, so that a pending start does not keep the pool alive.
    std::weak_ptr<AgentPool> weak = weak_from_this();
    AgentProcess::Options options = options_;
    spawnQueue_->async([weak, options, uid, generation] {
        Error error;
        std::shared_ptr<AgentProcess> process = AgentProcess::start(options, uid, &error);
        auto pool = weak.lock();
        if (!pool)
            return;  // the trampoline is going away; the process ends here
        pool->serviceQueue_->async([weak, uid, generation, process, error] {
            if (auto pool = weak.lock())
                pool->started(uid, generation, process, error);
        });
    });
}

void AgentPool::started(std::uint32_t uid, std::uint64_t generation, std::shared_ptr<AgentProcess> process,
                        const Error& error) {
    auto it = agents_.find(uid);
    if (it == agents_.end() || it->second.generation != generation) {
        release(std::move(process));
        return;
    }
    if (!process) {
        std::vector<Ready> waiting;
        // The list is taken and the entry erased before the callbacks run, so a callback that asks
        // again begins a new start.
        waiting.swap(it->second.waiting);
        agents_.erase(it);  // the next call tries again
        for (Ready& ready : waiting)
            ready(std::nullopt, error);
        return;
    }
    if (!verify_) {
        ready(uid, generation, std::move(process));
        return;
    }
    std::weak_ptr<AgentPool> weak = weak_from_this();
    std::string busName = process->busName();
    verify_(busName, [weak, uid, generation, process](bool trusted) mutable {
        auto pool = weak.lock();
        if (!pool)
            return;
        if (trusted) {
            pool->ready(uid, generation, std::move(process));
            return;
        }
        pool->release(std::move(process));
        // A null process takes the failed-start path above, which checks the generation again and
        // gives this error to the waiting requests.
        pool->started(uid, generation, nullptr,
                      Error("corvane.hxusertrampoline", 3,
                            Value::dictionary({{kErrorLocalizedDescriptionKey,
                                                "the agent's connection is not the trampoline's user's"}})));
    });
}

void AgentPool::ready(std::uint32_t uid, std::uint64_t generation, std::shared_ptr<AgentProcess> process) {
    auto it = agents_.find(uid);
    if (it == agents_.end() || it->second.generation != generation) {
        release(std::move(process));
        return;
    }
    std::vector<Ready> waiting;
    waiting.swap(it->second.waiting);
    // Read before the requests run: they may change the pool.
    const ServingAgent serving{process->busName(), process->pid()};
    // Set before the callbacks, so a nested withAgent() is answered at once.
    it->second.process = std::move(process);
    for (Ready& ready : waiting)
        ready(serving.busName, Error());
    if (serving_)
        serving_(uid, serving);
}

void AgentPool::release(std::shared_ptr<AgentProcess> process) {
    if (!process)
        return;
    // The spawn queue is serial, so a dropped agent's release is queued ahead of its successor's
    // start.
    spawnQueue_->async([process]() mutable { process.reset(); });
}

}  // namespace platform::services::trampoline
