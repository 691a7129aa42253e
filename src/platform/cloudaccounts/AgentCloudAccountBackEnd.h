#pragma once
// The cloud back end of the per-user agent, reached through the user
// trampoline on "corvane.platform.CloudAccount" (see
// platform/services/useragent/CloudAccountContract.h). The client binds its
// own connection to the target user's agent before its first call, and
// again after the trampoline went away or the connection was made anew. Every call is bounded (`bound`,
// two minutes by default); one that times out, cannot be delivered or finds
// no agent answers the failure of CloudAccountBackEnd, with one log line.

#include "platform/cloudaccounts/CloudAccountBackEnd.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/ServiceClient.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cloudaccounts {

class AgentCloudAccountBackEnd final : public CloudAccountBackEnd,
                                       public std::enable_shared_from_this<AgentCloudAccountBackEnd> {
public:
    // `busAddress` empty: the system bus.
    AgentCloudAccountBackEnd(std::uint32_t uid, std::string busAddress = {},
                             ipc::Timeout bound = ipc::kDefaultCallTimeout);
    ~AgentCloudAccountBackEnd() override;

    void authenticate(CloudAuthenticationRequest request, AuthenticateReply reply) override;
    void signIn(std::string accountName, Secret identityToken, std::vector<std::string> services,
                DoneReply reply) override;
    void signedInAccounts(AccountsReply reply) override;
    void removeAccount(std::string accountName, DoneReply reply) override;
    void storagePlans(PlansReply reply) override;
    void purchaseStorage(std::string planName, std::string accountName, DoneReply reply) override;
    void familyCircle(std::string accountName, FamilyReply reply) override;

private:
    // Sends `call` once the connection is bound; `onError` also when it cannot be.
    void send(ipc::Call call, ipc::ReplyHandler onReply, ipc::ErrorHandler onError);
    // An operation that answers done and an error; without an answer it is
    // not done, logged as `what` ("a sign-in").
    void sendDone(const char* selector, ipc::Arguments arguments, const char* what, DoneReply reply);

    std::uint32_t uid_;
    std::string busAddress_;
    ipc::Timeout bound_;
    log::Logger log_{"corvane.pelwick", "CloudAccounts"};

    std::mutex mutex_;
    bool boundToUser_ = false;
    // Last: its connection's handlers use the members above.
    ipc::ServiceClient client_;
};

}  // namespace platform::cloudaccounts
