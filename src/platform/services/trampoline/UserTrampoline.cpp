#include "platform/services/trampoline/UserTrampoline.h"

#include "platform/ipc/IpcError.h"
#include "platform/services/trampoline/SessionTarget.h"
#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/services/useragent/LoginSecretContract.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>
#include <unistd.h>

namespace platform::services::trampoline {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;
using useragent::AgentOperation;
using useragent::UserAgentContract;

namespace {

// The agent's own error name, when the agent answered with an error.
std::optional<std::string> agentErrorName(const Error& error) {
    if (error.domain != ipc::IpcError::kDomain || error.code != ipc::IpcError::RemoteError)
        return std::nullopt;
    const Value* name = error.userInfo.find(ipc::IpcError::kBusErrorNameKey);
    if (!name || !name->stringValue() || name->stringValue()->rfind("corvane.hxuseragent.", 0) != 0)
        return std::nullopt;
    return *name->stringValue();
}

}  // namespace

UserTrampoline::UserTrampoline(Options options)
    : options_(std::move(options)),
      queue_(DispatchQueue::makeSerial(useragent::kTrampolineServiceName, QoS::UserInitiated)),
      interface_(std::make_shared<ipc::ExportedInterface>(useragent::kTrampolineInterfaceName)),
      cloudInterface_(std::make_shared<ipc::ExportedInterface>(useragent::kCloudAccountInterfaceName)),
      loginSecretInterface_(std::make_shared<ipc::ExportedInterface>(useragent::kLoginSecretInterfaceName)) {
    addOperations(*interface_, useragent::kAgentInterfaceName, UserAgentContract::operations());
    addOperations(*cloudInterface_, useragent::kCloudAccountInterfaceName,
                  useragent::CloudAccountContract::operations());
    loginSecretInterface_->on(useragent::kHandOverLoginSecretSelector, ipc::In<std::optional<Secret>, std::uint32_t>{},
                              ipc::Out<bool>{},
                              [this](const CallContext& caller, std::optional<Secret> secret, std::uint32_t uid,
                                     ipc::Reply<bool> reply) {
                                  handOverLoginSecret(caller, std::move(secret), uid, std::move(reply));
                              });
}

void UserTrampoline::addOperations(ipc::ExportedInterface& interface, const char* agentInterface,
                                   const std::vector<AgentOperation>& operations) {
    interface.add(UserAgentContract::startTrampolineMember(),
                  [this](const CallContext& caller, Arguments arguments, Replier replier) {
                      bind(caller, std::get<std::uint32_t>(arguments.at(0)), ipc::Reply<bool>(std::move(replier)));
                  });
    for (const AgentOperation& operation : operations) {
        interface.addOnLoop(operation.member, [this, agentInterface, &operation](const CallContext& caller,
                                                                                 Arguments arguments, Replier replier) {
            forward(agentInterface, operation, caller, std::move(arguments), std::move(replier));
        });
    }
}

UserTrampoline::~UserTrampoline() { stop(); }

bool UserTrampoline::start(Error* error) {
    if (!host_.claim({useragent::kTrampolineServiceName, useragent::kTrampolineObjectPath, options_.busAddress, queue_},
                     {interface_, cloudInterface_, loginSecretInterface_},
                     [this](const CallContext& caller) { return mayCall(caller); }, error))
        return false;
    pool_ = std::make_shared<AgentPool>(
        AgentProcess::Options{options_.agentProgram, options_.root, options_.busAddress, host_.uniqueName()}, queue_,
        [this](const std::string& agent, std::function<void(bool)> done) { verifyAgent(agent, std::move(done)); },
        [this](std::uint32_t uid, const std::optional<AgentPool::ServingAgent>& agent) { agentServing(uid, agent); });
    host_.serve(log_, useragent::kTrampolineServiceName);
    if (options_.sessionUID)
        queue_->async([this, uid = *options_.sessionUID] { startAgentAhead(uid); });
    return true;
}

void UserTrampoline::startAgentAhead(std::uint32_t uid) {
    // A failed start is only logged: the first call that needs the agent
    // starts it again and gets the failure itself.
    pool_->withAgent(uid, [this, uid](const std::optional<std::string>& agent, const Error& error) {
        if (!agent)
            log_.write(log::Level::Error,
                       fmt::format("The agent of uid {} did not start ahead: {}", uid, error.description()));
    });
}

void UserTrampoline::stop() {
    host_.stop();
    if (pool_) {
        // The pool lives on the service queue; stop it there, once its work is done.
        auto pool = pool_;
        queue_->sync([pool] { pool->stopAll(); });
    }
}

void UserTrampoline::setDisconnectedHandler(std::function<void()> handler) {
    host_.setDisconnectedHandler(std::move(handler));
}

// An agent claims its name before it gives up the trampoline's user, so
// its connection is the trampoline's user's: a connection of anyone else is
// not an agent this trampoline started, and nothing is forwarded to it.
void UserTrampoline::verifyAgent(const std::string& agent, std::function<void(bool)> done) {
    host_.listener()->uidOfConnection(agent, [this, agent, done](std::optional<uid_t> uid) {
        bool trusted = uid && *uid == ::geteuid();
        if (!trusted)
            log_.write(log::Level::Error,
                       fmt::format("Not using the agent at {}: its connection runs as {}, not as uid {}", agent,
                                   uid ? "uid " + std::to_string(*uid) : std::string("an unknown user"), ::geteuid()));
        done(trusted);
    });
}

bool UserTrampoline::mayCall(const CallContext& caller) const {
    if (caller.uid == CallContext::kUnknownUid)
        return false;
    // The login secret comes only from the daemon, which runs as the
    // trampoline's own user.
    if (caller.interfaceName == useragent::kLoginSecretInterfaceName)
        return caller.uid == ::geteuid();
    // Binding takes one small number; who may bind is decided once it is read.
    if (caller.member == UserAgentContract::startTrampolineMember().memberName())
        return true;
    return boundUID(caller.sender).has_value();
}

std::optional<std::uint32_t> UserTrampoline::boundUID(const std::string& sender) const {
    std::lock_guard lock(bindingsMutex_);
    auto binding = bindings_.find(sender);
    if (binding == bindings_.end())
        return std::nullopt;
    return binding->second;
}

void UserTrampoline::remember(const std::string& sender, std::uint32_t uid) {
    std::lock_guard lock(bindingsMutex_);
    if (bindings_.count(sender) == 0) {
        bindingOrder_.push_back(sender);
        while (bindingOrder_.size() > kMaxBindings) {
            bindings_.erase(bindingOrder_.front());
            bindingOrder_.pop_front();
        }
    }
    bindings_[sender] = uid;
}

void UserTrampoline::bind(const CallContext& caller, std::uint32_t uid, ipc::Reply<bool> reply) {
    std::string why;
    if (!SessionTarget::mayBind(caller.uid, uid, &why)) {
        log_.write(log::Level::Error, fmt::format("Refused to bind {} (uid {}) to uid {}: {}", caller.sender,
                                                  caller.uid, uid, why));
        reply(false);
        return;
    }
    std::string sender = caller.sender;
    pool_->withAgent(uid, [this, sender, uid, reply](const std::optional<std::string>& agent, const Error& error) {
        if (!agent) {
            log_.write(log::Level::Error, fmt::format("No agent for uid {}: {}", uid, error.description()));
            reply(false);
            return;
        }
        remember(sender, uid);
        log_.write(log::Level::Default, fmt::format("Bound {} to the agent of uid {}", sender, uid));
        reply(true);
    });
}

void UserTrampoline::handOverLoginSecret(const CallContext& caller, std::optional<Secret> secret, std::uint32_t uid,
                                         ipc::Reply<bool> reply) {
    std::string why = "no secret was given";
    if (!secret || !SessionTarget::mayBind(caller.uid, uid, &why)) {
        log_.write(log::Level::Error, fmt::format("Refused the login secret for uid {}: {}", uid, why));
        reply(false);
        return;
    }
    auto shared = std::make_shared<std::optional<Secret>>(std::move(secret));
    pool_->withAgent(uid, [this, uid, shared, reply](const std::optional<std::string>& agent, const Error& error) {
        if (!agent) {
            log_.write(log::Level::Error,
                       fmt::format("No agent of uid {} to take the login secret: {}", uid, error.description()));
            reply(false);
            return;
        }
        // The agent's unique name: the secret reaches no other process.
        host_.listener()->callPeer(
            *agent, UserAgentContract::agentObjectPath(uid), useragent::kLoginSecretInterfaceName,
            ipc::Call{ipc::InterfaceDescription::memberNameForSelector(useragent::kKeepLoginSecretSelector),
                      ipc::packArguments(std::move(*shared)), {ipc::WireType::Bool},
                      useragent::kKeepLoginSecretTimeout},
            [this, uid, reply](Arguments answer) {
                const bool kept = !answer.empty() && std::holds_alternative<bool>(answer[0]) && std::get<bool>(answer[0]);
                log_.write(kept ? log::Level::Default : log::Level::Error,
                           fmt::format("The agent of uid {} {} the login secret", uid, kept ? "took" : "refused"));
                reply(kept);
            },
            [this, uid, reply](const Error& failure) {
                log_.write(log::Level::Error, fmt::format("The agent of uid {} did not take the login secret: {}", uid,
                                                          failure.description()));
                reply(false);
            });
    });
}

// On the bus's loop thread. A call for an agent that already serves goes to
// it from here and its answer is relayed from here: no hop to the service
// queue and back on either way. A call that must wait for its agent goes
// through the pool on the service queue.
void UserTrampoline::forward(const char* interfaceName, const AgentOperation& operation, const CallContext& caller,
                             Arguments arguments, Replier replier) {
    // A binding can be dropped (the oldest of too many) after the call was let in.
    auto bound = boundUID(caller.sender);
    if (!bound) {
        replier.fail(kNotBound, "The connection is not bound to a user's agent");
        return;
    }
    Forwarded call{interfaceName, &operation, *bound, std::make_shared<const Arguments>(std::move(arguments)),
                   std::move(replier)};
    // An agent that has ended goes to the pool, which drops it and starts
    // another, as it would for a call that found none.
    auto serving = servingAgents_.find(call.uid);
    if (serving != servingAgents_.end() && !AgentProcess::hasExited(serving->second.pid)) {
        sendToAgent(serving->second.busName, std::move(call), true);
        return;
    }
    queue_->async([this, call = std::move(call)]() mutable { forwardThroughPool(std::move(call)); });
}

void UserTrampoline::forwardThroughPool(Forwarded call) {
    const std::uint32_t uid = call.uid;
    pool_->withAgent(uid, [this, call = std::move(call)](const std::optional<std::string>& agent, const Error&) {
        if (!agent) {
            call.replier.fail(kAgentUnavailable, "The user's agent could not be started");
            return;
        }
        sendToAgent(*agent, call, false);
    });
}

// The agent's unique name: no other process can answer in its place.
void UserTrampoline::sendToAgent(const std::string& agent, Forwarded call, bool onLoop) {
    ipc::Call message{call.operation->member.memberName(), *call.arguments, call.operation->member.reply,
                      options_.forwardTimeout};
    message.answerOnLoop = onLoop;
    const std::uint32_t uid = call.uid;
    const char* interfaceName = call.interfaceName;
    Replier replier = call.replier;
    host_.listener()->callPeer(
        agent, UserAgentContract::agentObjectPath(uid), interfaceName, std::move(message),
        [replier](Arguments reply) { replier.reply(std::move(reply)); },
        [this, call = std::move(call)](const Error& error) { agentFailed(call, error); });
}

void UserTrampoline::agentFailed(const Forwarded& call, const Error& error) {
    if (auto name = agentErrorName(error)) {
        call.replier.fail(*name, "The user's agent answered with an error");
        return;
    }
    const bool isIpcError = error.domain == ipc::IpcError::kDomain;
    // The agent had left the bus before the call reached it, so it never saw
    // it: once the pool has dropped the ending agent, the call goes to the
    // one it starts instead, as a call that found no agent would.
    if (isIpcError && error.code == ipc::IpcError::ServiceUnavailable && !call.retried) {
        queue_->async([this, again = call]() mutable {
            pool_->dropIfEnded(again.uid, AgentPool::kEndingGrace);
            again.retried = true;
            forwardThroughPool(std::move(again));
        });
        return;
    }
    if (isIpcError && error.code == ipc::IpcError::TimedOut) {
        log_.write(log::Level::Error, fmt::format("The agent of uid {} did not answer {} in time", call.uid,
                                                  call.operation->member.selector));
    }
    call.replier.fail(kAgentUnavailable, "The user's agent did not answer");
    // It went away, most likely: let the next call start another.
    queue_->async([this, uid = call.uid] { pool_->dropIfEnded(uid, AgentPool::kEndingGrace); });
}

// On the service queue, after the calls that waited for the agent were
// handed to the loop: published there behind them, a call that takes the
// quick way never overtakes one that waited.
void UserTrampoline::agentServing(std::uint32_t uid, const std::optional<AgentPool::ServingAgent>& agent) {
    host_.listener()->runOnLoop([this, uid, agent] {
        if (agent)
            servingAgents_[uid] = *agent;
        else
            servingAgents_.erase(uid);
    });
}

}  // namespace platform::services::trampoline
