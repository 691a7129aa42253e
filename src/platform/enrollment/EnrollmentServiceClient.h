#pragma once
// The device-enrollment client over the platform services
// ("corvane.platform.Enrollment", EnrollmentBusNames.h).
//
// Every wait on the service is bounded (kOperationBound unless a test gives
// another) on the process clock: a fetch that gets no answer in time counts
// as a configuration error, once, with one log line; facts that do not come
// in time are the defaults (not registered, nothing forced, no redirect),
// with one log line. Nothing here blocks its caller: both bounds are timers
// on the process clock.
// A reply that comes after its bound changes nothing. The configuration is
// fetched at most once per process.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/log/Log.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::enrollment {

class EnrollmentServiceClient final : public EnrollmentClient,
                                      public std::enable_shared_from_this<EnrollmentServiceClient> {
    struct Token {};

public:
    static constexpr Duration kOperationBound = std::chrono::minutes(2);

    // `busAddress` empty: the system bus.
    static std::shared_ptr<EnrollmentServiceClient> make(std::string busAddress = {},
                                                         Duration bound = kOperationBound);
    // The process's client, on the system bus.
    static std::shared_ptr<EnrollmentServiceClient> shared();

    EnrollmentServiceClient(Token, std::string busAddress, Duration bound);
    ~EnrollmentServiceClient() override;

    void startForFirstBoot() override;
    void startForPerUserRun(const Value& options) override;
    void networkBecameAvailable() override;
    void networkBecameUnavailable() override;
    std::shared_ptr<const EnrollmentConfiguration> configuration() const override;
    void whenConfigurationFetchEnded(std::function<void()> ended) override;
    EnrollmentDeviceFacts deviceFacts() override;
    bool hasDeviceFacts() const override;
    void whenDeviceFactsKnown(std::function<void()> known) override;
    void askWhetherActivationRecordExists() override;
    void completeEnrollment(int phase, std::function<void(bool enrolled)> reply) override;
    // Told within the client's bound; a service that does not take it is logged.
    void recordManualAccountCreation(const std::string& uuid) override;
    // Answered within the client's bound; no answer in time is the time-out error.
    void bootstrapToken(const Value& options, BootstrapTokenReply reply) override;

private:
    void askDeviceFacts();
    // The facts are known from now on (`facts`, or the defaults when none came).
    void settleDeviceFacts(std::optional<EnrollmentDeviceFacts> facts);
    void fetch(const Value& options);
    void keep(EnrollmentConfiguration configuration);

    const Duration bound_;
    const QueuePtr queue_;
    platform::log::Logger log_{"corvane.platform", "enrollment"};
    std::unique_ptr<platform::platformd::PlatformServiceClient> client_;

    mutable std::mutex mutex_;
    std::shared_ptr<const EnrollmentConfiguration> configuration_;
    EnrollmentDeviceFacts facts_;
    bool factsAsked_ = false;
    bool factsKnown_ = false;
    std::vector<std::function<void()>> factsWaiters_;
    bool fetchStarted_ = false;
    bool fetchEnded_ = false;
    std::vector<std::function<void()>> fetchWaiters_;
    bool networkAvailable_ = false;
    bool firstBoot_ = false;
};

}  // namespace platform::enrollment
