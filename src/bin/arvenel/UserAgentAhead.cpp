/*
 * Runs an agent maker on a global queue and hands its result over once, through a Step shared by
 * the queued job and this object. begin() stores the user and the step, take() removes both and
 * then waits, and factory() puts take() in front of a fallback maker. The job holds the Step but
 * not the UserAgentAhead, so it can outlast it.
 */
#include "UserAgentAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "daemons/HXUTConnection.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/log/Log.h"

std::shared_ptr<UserAgentAhead> UserAgentAhead::begin(std::uint32_t programUser) {
    return begin(programUser,
                 [](std::uint32_t uid) -> std::shared_ptr<HXUAProtocol> { return HXUTConnection::initWithUID(uid); });
}

std::shared_ptr<UserAgentAhead> UserAgentAhead::begin(std::uint32_t programUser, AgentMaker makeAgent) {
    auto ahead = std::make_shared<UserAgentAhead>();
    // The object returned here has no user, so its take() answers nullopt and factory() goes
    // straight to the fallback.
    if (programUser == PelwickAppDelegate::kSetupUserUID || programUser == 0 || !makeAgent) return ahead;
    // The bound starts before the step is asked for.
    auto step = std::make_shared<Step>();
    step->done = platform::BoundedWait::make(kStepWait);
    ahead->user_ = programUser;
    ahead->step_ = step;
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([step, makeAgent = std::move(makeAgent), programUser] {
        std::shared_ptr<HXUAProtocol> agent;
        std::exception_ptr failure;
        try {
            agent = makeAgent(programUser);
        } catch (...) {
            // Kept for take(), which rethrows it on the thread that asks for the agent.
            failure = std::current_exception();
        }
        // A step that ends after the wait gave up leaves nothing: the run went on without it.
        if (step->done->claim()) {
            step->agent = std::move(agent);
            step->failure = failure;
        }
        step->done->signal();
    });
    return ahead;
}

std::optional<std::shared_ptr<HXUAProtocol>> UserAgentAhead::take(std::uint32_t uid) {
    std::shared_ptr<Step> step;
    {
        std::lock_guard lock(mutex_);
        if (!user_ || *user_ != uid) return std::nullopt;
        // Cleared before the wait, so a second call gets nullopt even while the first still waits.
        user_.reset();
        step = std::move(step_);
    }
    // The step's fields are written before it signals, and read only after the wait saw the signal.
    if (!step->done->wait()) {
        platform::log::Logger("corvane.arvenel", "launch")
            .write(platform::log::Level::Error, "The trampoline step begun at start did not end within its bound");
        // A filled optional holding null, unlike nullopt: factory() returns the null and does not
        // try the fallback.
        return std::shared_ptr<HXUAProtocol>();
    }
    if (step->failure) std::rethrow_exception(step->failure);
    return step->agent;
}

UserAgentAhead::AgentMaker UserAgentAhead::factory(AgentMaker otherwise) {
    return [ahead = shared_from_this(), otherwise = std::move(otherwise)](std::uint32_t uid) -> std::shared_ptr<HXUAProtocol> {
        if (auto made = ahead->take(uid)) return *made;
        return otherwise ? otherwise(uid) : nullptr;
    };
}
