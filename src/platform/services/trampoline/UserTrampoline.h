#pragma once
// The stand-in user trampoline: owns "corvane.hxusertrampoline" and serves
// "corvane.HXUTProtocol" at "/corvane/hxusertrampoline".
//
// A client first binds its connection (its unique name on the bus) to a
// user with startTrampolineToUID:withCompletionHandler:. The trampoline
// agrees only for the target user of the current setup session, and only
// for a caller allowed to act for that user (SessionTarget, uid from the
// bus), and only once that user's agent runs; it answers YES or NO. After
// that, every operation of "corvane.HXUAProtocol" the connection sends is
// forwarded unchanged to the agent and its reply relayed unchanged. A
// connection that is not bound is refused every operation before its
// arguments are read, so a stranger's message costs the trampoline nothing.
//
// Agents (AgentPool) run one per user, on "corvane.hxuseragent.uid<uid>", as that
// user when the trampoline runs as root. When an agent goes away, the calls
// it had not answered get an error (their callers take their failure
// replies), the trampoline drops it, and the next call starts a new one; the
// connections bound to that user stay bound.
//
// A forwarded call that the agent has not answered within the forwarding
// bound (an agent alive but silent) gets the AgentUnavailable error, logged
// once; the bound is longer than any client waits for an agent operation,
// so the client's own bound decides what its caller sees.
//
// The agent's cloud back end, "corvane.platform.CloudAccount", is forwarded
// the same way, on the same object; that interface also has the binding
// operation, so a client that speaks only it binds itself.
//
// The login password the person typed for the switch to a new user comes
// from the system-administration daemon on "corvane.platform.LoginSecret"
// (LoginSecretContract.h): only a caller running as the trampoline's own
// user (the daemon's: root on a machine, the services' uid in a sandbox) is
// let in, only for the target user of the setup session, and the secret goes
// straight on to that uid's agent; the trampoline keeps no copy.
//
// Forwarded calls reach the agent in the order they were sent: while the
// agent serves, each is passed on from the bus's loop thread as it is read
// and its answer relayed from there; while it starts, they wait in the pool,
// on one serial queue where everything else is handled, one call at a time.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/Replier.h"
#include "platform/log/Log.h"
#include "platform/services/host/ServiceHost.h"
#include "platform/services/trampoline/AgentPool.h"
#include "platform/services/useragent/UserAgentContract.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::trampoline {

class UserTrampoline {
public:
    static constexpr const char* kNotBound = "corvane.hxusertrampoline.Error.NotBound";
    static constexpr const char* kAgentUnavailable = "corvane.hxusertrampoline.Error.AgentUnavailable";
    // Bindings kept at most; the oldest goes first.
    static constexpr std::size_t kMaxBindings = 64;
    // How long a forwarded call waits for the agent.
    static constexpr std::chrono::minutes kForwardTimeout{11};

    struct Options {
        std::string agentProgram;  // the hxuseragentd executable
        std::string root;          // given to the agents; empty: their default
        std::string busAddress;    // empty: the system bus
        std::chrono::microseconds forwardTimeout = kForwardTimeout;
        // The user whose login session is already open: their agent is
        // started as soon as the trampoline serves, as that session would,
        // so the first call finds it running instead of waiting for it.
        std::optional<std::uint32_t> sessionUID;
    };

    explicit UserTrampoline(Options options);
    ~UserTrampoline();
    UserTrampoline(const UserTrampoline&) = delete;
    UserTrampoline& operator=(const UserTrampoline&) = delete;

    bool start(Error* error);
    void stop();
    // Called when the bus drops the trampoline's connection.
    void setDisconnectedHandler(std::function<void()> handler);

    const ipc::ExportedInterface& interface() const { return *interface_; }

private:
    // One call on its way to the agent.
    struct Forwarded {
        const char* interfaceName;
        const useragent::AgentOperation* operation;
        std::uint32_t uid;
        std::shared_ptr<const ipc::Arguments> arguments;
        ipc::Replier replier;
        // Sent again once already, after its agent had left the bus.
        bool retried = false;
    };

    void bind(const ipc::CallContext& caller, std::uint32_t uid, ipc::Reply<bool> reply);
    void forward(const char* interfaceName, const useragent::AgentOperation& operation,
                 const ipc::CallContext& caller, ipc::Arguments arguments, ipc::Replier replier);
    void forwardThroughPool(Forwarded call);
    // `onLoop`: sent from the bus's loop thread, answered there too.
    void sendToAgent(const std::string& agent, Forwarded call, bool onLoop);
    void agentFailed(const Forwarded& call, const Error& error);
    // The pool's news of an agent starting to serve or dropped.
    void agentServing(std::uint32_t uid, const std::optional<AgentPool::ServingAgent>& agent);
    void addOperations(ipc::ExportedInterface& interface, const char* agentInterface,
                       const std::vector<useragent::AgentOperation>& operations);
    void handOverLoginSecret(const ipc::CallContext& caller, std::optional<Secret> secret, std::uint32_t uid,
                             ipc::Reply<bool> reply);
    void remember(const std::string& sender, std::uint32_t uid);
    // The uid a connection is bound to (any thread).
    std::optional<std::uint32_t> boundUID(const std::string& sender) const;
    // Decides on the bus's loop thread, before anything is decoded.
    bool mayCall(const ipc::CallContext& caller) const;
    // Starts the agent of `uid` ahead of any call (service queue).
    void startAgentAhead(std::uint32_t uid);
    // Whether the connection of a started agent is one the trampoline's user owns.
    void verifyAgent(const std::string& agent, std::function<void(bool)> done);

    Options options_;
    platform::log::Logger log_{useragent::kTrampolineServiceName, "trampoline"};
    QueuePtr queue_;
    std::shared_ptr<ipc::ExportedInterface> interface_;
    std::shared_ptr<ipc::ExportedInterface> cloudInterface_;
    std::shared_ptr<ipc::ExportedInterface> loginSecretInterface_;
    ServiceHost host_;
    std::shared_ptr<AgentPool> pool_;

    // Written on the service queue, read on the bus's loop thread too.
    mutable std::mutex bindingsMutex_;
    std::map<std::string, std::uint32_t> bindings_;
    std::deque<std::string> bindingOrder_;
    // The agents that serve, by uid (loop thread only).
    std::map<std::uint32_t, AgentPool::ServingAgent> servingAgents_;
};

}  // namespace platform::services::trampoline
