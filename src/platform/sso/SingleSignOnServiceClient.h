#pragma once
// The single-sign-on registration service over the platform services
// ("corvane.platform.SingleSignOn", SingleSignOnBusNames.h).
//
// Every call is bounded (kOperationBound unless a test gives another): a
// call that gets no answer in time, or cannot be delivered, replies its
// failure value (nothing to do; an error), once, with one log line.

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/sso/SingleSignOnService.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::sso {

class SingleSignOnServiceClient final : public SingleSignOnService {
public:
    static constexpr Duration kOperationBound = std::chrono::minutes(2);

    // `busAddress` empty: the system bus.
    explicit SingleSignOnServiceClient(std::string busAddress = {}, Duration bound = kOperationBound);
    ~SingleSignOnServiceClient() override;
    // The process's client, on the system bus.
    static std::shared_ptr<SingleSignOnServiceClient> shared();

    void needsToRun(std::string registration, NeedsToRunReply reply) override;
    void authenticate(std::string account, Secret password, AuthenticateReply reply) override;
    void registerDevice(RegistrationReply reply) override;
    void registerUser(RegistrationReply reply) override;
    void saveCreatedUser(std::string userName, Secret password, std::function<void(bool)> reply) override;

private:
    void registration(const char* member, RegistrationReply reply);
    static void failed(const log::Logger& log, std::string_view what, const Error& error);

    const Duration bound_;
    platform::log::Logger log_{"corvane.platform", "sso"};
    std::unique_ptr<platform::platformd::PlatformServiceClient> client_;
};

}  // namespace platform::sso
