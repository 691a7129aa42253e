#pragma once
// The retail-demonstration service over the platform services
// ("corvane.platform.RetailDemo", RetailDemoBusNames.h). Each call is bounded
// (kOperationBound); a service that is missing, refuses or stays silent
// answers as a failed one, once, with one log line. Passwords come one by
// one, apart from the records, as secrets.

#include "platform/log/Log.h"
#include "platform/retail/RetailDemoService.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::retail {

class RetailDemoServiceClient final : public RetailDemoService {
public:
    static constexpr std::chrono::minutes kOperationBound{2};

    // `busAddress` empty: the system bus.
    explicit RetailDemoServiceClient(std::string busAddress = {});
    ~RetailDemoServiceClient() override;

    void serviceStatus(std::function<void(RetailServiceStatus)> reply) override;
    void isDeviceEnrolled(std::function<void(bool)> reply) override;
    void validateCode(const Secret& code, std::function<void(RetailValidation)> reply) override;
    void downloadPackage(std::function<void(bool)> reply) override;
    void demoUserCredentials(std::function<void(std::vector<RetailCredential>)> reply) override;
    void startDemoEnrollment(std::function<void()> done) override;

private:
    // Asks `member` for one Bool; false when the service did not answer.
    void askBool(const char* member, std::function<void(bool)> reply);
    void collectPasswords(std::shared_ptr<std::vector<RetailCredential>> users, std::size_t next,
                          std::shared_ptr<std::function<void(std::vector<RetailCredential>)>> reply);

    std::shared_ptr<platform::platformd::PlatformServiceClient> client_;
    platform::log::Logger log_{"corvane.Pelwick", "retail"};
};

}  // namespace platform::retail
