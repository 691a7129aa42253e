#include "UserAgentAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "daemons/HXUTConnection.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<UserAgentAhead> UserAgentAhead::begin(std::uint32_t programUser) {
    return begin(programUser,
                 [](std::uint32_t uid) -> std::shared_ptr<HXUAProtocol> { return HXUTConnection::initWithUID(uid); });
}

std::shared_ptr<UserAgentAhead> UserAgentAhead::begin(std::uint32_t programUser, AgentMaker makeAgent) {
    auto ahead = std::make_shared<UserAgentAhead>();
    if (programUser == PelwickAppDelegate::kSetupUserUID || programUser == 0 || !makeAgent) return ahead;
    auto made = std::make_shared<std::promise<std::shared_ptr<HXUAProtocol>>>();
    ahead->user_ = programUser;
    ahead->agent_ = made->get_future().share();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([made, makeAgent = std::move(makeAgent), programUser] {
        try {
            made->set_value(makeAgent(programUser));
        } catch (...) {
            // Whoever takes the agent meets what the step threw, as it would have.
            made->set_exception(std::current_exception());
        }
    });
    return ahead;
}

std::optional<std::shared_ptr<HXUAProtocol>> UserAgentAhead::take(std::uint32_t uid) {
    std::shared_future<std::shared_ptr<HXUAProtocol>> agent;
    {
        std::lock_guard lock(mutex_);
        if (!user_ || *user_ != uid) return std::nullopt;
        user_.reset();
        agent = std::move(agent_);
    }
    return agent.get();
}

UserAgentAhead::AgentMaker UserAgentAhead::factory(AgentMaker otherwise) {
    return [ahead = shared_from_this(), otherwise = std::move(otherwise)](std::uint32_t uid) -> std::shared_ptr<HXUAProtocol> {
        if (auto made = ahead->take(uid)) return *made;
        return otherwise ? otherwise(uid) : nullptr;
    };
}
