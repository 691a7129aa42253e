#pragma once
// A user's own run (the per-user run) first waits on another process for
// the trampoline step to that user's agent: the state object needs the
// agent before it can load the user's record. The step is begun on the pool
// as the process starts, while Qt starts on the window's thread, and the
// state object's agent factory takes the agent it made. Only the step is
// made ahead: the agent's questions are asked where the launch asks them.
//
// The setup user's run and root's (a debug run, whose setup type is decided
// later) begin nothing.

#include "flow/neighbours/HXUAProtocol.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class UserAgentAhead : public std::enable_shared_from_this<UserAgentAhead> {
public:
    using AgentMaker = std::function<std::shared_ptr<HXUAProtocol>(std::uint32_t uid)>;

    // Begins the step for the program's user when its run is a user's own.
    static std::shared_ptr<UserAgentAhead> begin(std::uint32_t programUser);
    // The same with the step given (tests).
    static std::shared_ptr<UserAgentAhead> begin(std::uint32_t programUser, AgentMaker makeAgent);

    // The agent made ahead, the first time the user it was made for asks:
    // waits for a step still under way (its call has a bound of its own).
    // Nothing for another user, a second time, or when none was begun.
    std::optional<std::shared_ptr<HXUAProtocol>> take(std::uint32_t uid);

    // An agent factory that gives the agent made ahead and otherwise makes one.
    AgentMaker factory(AgentMaker otherwise);

private:
    std::mutex mutex_;
    std::optional<std::uint32_t> user_;
    std::shared_future<std::shared_ptr<HXUAProtocol>> agent_;
};
