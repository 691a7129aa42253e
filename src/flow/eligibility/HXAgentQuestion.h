#pragma once
// How a rule asks another process (the per-user agent, the daemon) and
// blocks its calling thread until the answer is stored. The answer is stored
// before the wait is released, so the caller always reads it.
//
// The rules' waits "without a limit" rely on the clients answering every
// operation within its bound; kHXReplyWait gives up a little after that, so a
// client that never answers cannot hold a rule (and setup) for ever. A wait
// that runs out answers nothing; the rule then takes its default.
//
// Without a client (no agent in this run, no daemon connection) there is
// nobody to ask: the answer is nothing, at once.

#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/BoundedWait.h"

#include <memory>
#include <optional>
#include <utility>

// `ask(deliver)` sends the question; `deliver(answer)` may be called on any
// thread, before or after ask returns, at most once. Nothing when the wait
// ran out.
template <typename T, typename Ask>
std::optional<T> HXWaitForAnswer(platform::Duration bound, Ask&& ask) {
    auto answered = platform::BoundedWait::make(bound);
    auto answer = std::make_shared<std::optional<T>>();
    std::forward<Ask>(ask)([answered, answer](T value) {
        if (answered->claim()) *answer = std::move(value);
        answered->signal();
    });
    if (!answered->wait()) return std::nullopt;
    return *answer;
}

// A yes/no question to the agent, `operation` being one of its flag
// operations: the agent's answer; NO without an agent; nothing when the wait
// ran out.
template <typename Agent, typename Operation>
std::optional<bool> HXAskAgentFlag(const std::shared_ptr<Agent>& agent, Operation operation,
                                   platform::Duration bound = kHXReplyWait) {
    if (!agent) return false;
    return HXWaitForAnswer<bool>(bound, [&](auto deliver) { ((*agent).*operation)(std::move(deliver)); });
}
