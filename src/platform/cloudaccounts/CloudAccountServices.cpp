#include "platform/cloudaccounts/CloudAccountServices.h"

#include "platform/services/useragent/CloudAccountContract.h"

#include <mutex>

namespace platform::cloudaccounts {

namespace {

class AbsentBackEnd final : public CloudAccountBackEnd {
public:
    void authenticate(CloudAuthenticationRequest, AuthenticateReply reply) override {
        CloudAuthentication outcome;
        outcome.error = CloudAccountServices::unavailableError();
        reply(std::move(outcome));
    }
    void signIn(std::string, Secret, std::vector<std::string>, DoneReply reply) override {
        reply(false, CloudAccountServices::unavailableError());
    }
    void signedInAccounts(AccountsReply reply) override { reply({}); }
    void removeAccount(std::string, DoneReply reply) override { reply(false, CloudAccountServices::unavailableError()); }
    void storagePlans(PlansReply reply) override { reply({}); }
    void purchaseStorage(std::string, std::string, DoneReply reply) override {
        reply(false, CloudAccountServices::unavailableError());
    }
};

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CloudAccountBackEnd>& installed() {
    static std::shared_ptr<CloudAccountBackEnd> backEnd;
    return backEnd;
}

}  // namespace

std::shared_ptr<CloudAccountBackEnd> CloudAccountServices::backEnd() {
    std::lock_guard lock(installedMutex());
    if (!installed())
        return std::make_shared<AbsentBackEnd>();
    return installed();
}

void CloudAccountServices::setBackEnd(std::shared_ptr<CloudAccountBackEnd> backEnd) {
    std::lock_guard lock(installedMutex());
    installed() = std::move(backEnd);
}

Error CloudAccountServices::unavailableError() {
    using services::useragent::CloudAccountContract;
    // The failure is taken from the contract's default reply for account removal, so that reply
    // must keep an error, not an empty optional, as its second value.
    const auto& removal = CloudAccountContract::operation(services::useragent::kCloudRemoveAccountSelector);
    return *std::get<std::optional<Error>>(removal.defaultReply.at(1));
}

}  // namespace platform::cloudaccounts
