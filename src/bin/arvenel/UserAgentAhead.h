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

#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/BoundedWait.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UserAgentAhead : public std::enable_shared_from_this<UserAgentAhead> {
public:
    using AgentMaker = std::function<std::shared_ptr<HXUAProtocol>(std::uint32_t uid)>;

    // The step's own call gives up at its bound; a step that still has not
    // ended a grace later is given up here.
    static constexpr platform::Duration kStepWait = kHXTrampolineStepTimeout + kHXReplyGrace;

    // Begins the step for the program's user when its run is a user's own.
    static std::shared_ptr<UserAgentAhead> begin(std::uint32_t programUser);
    // The same with the step given (tests).
    static std::shared_ptr<UserAgentAhead> begin(std::uint32_t programUser, AgentMaker makeAgent);

    // The agent made ahead, the first time the user it was made for asks:
    // waits for a step still under way, at most kStepWait from its start,
    // and answers no agent when that passed (a step that threw throws here).
    // Nothing for another user, a second time, or when none was begun.
    std::optional<std::shared_ptr<HXUAProtocol>> take(std::uint32_t uid);

    // An agent factory that gives the agent made ahead and otherwise makes one.
    AgentMaker factory(AgentMaker otherwise);

private:
    // What the step left, written by the step once it claimed the wait.
    struct Step {
        std::shared_ptr<platform::BoundedWait> done;
        std::shared_ptr<HXUAProtocol> agent;
        std::exception_ptr failure;
    };

    std::mutex mutex_;
    std::optional<std::uint32_t> user_;
    std::shared_ptr<Step> step_;
};
