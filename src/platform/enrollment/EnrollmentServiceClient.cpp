#include "platform/enrollment/EnrollmentServiceClient.h"

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/Timer.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace platform::enrollment {

using ipc::Arguments;
using ipc::WireType;

namespace {

long long wholeSeconds(Duration duration) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

Error clientError(int code, std::string description) {
    return Error(kEnrollmentErrorDomain, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

ipc::Timeout busTimeout(Duration bound) {
    const auto wanted = std::chrono::duration_cast<ipc::Timeout>(bound);
    return std::clamp<ipc::Timeout>(wanted, std::chrono::seconds(1), platformd::PlatformServiceClient::kLongestTimeout);
}

}  // namespace

std::shared_ptr<EnrollmentServiceClient> EnrollmentServiceClient::make(std::string busAddress, Duration bound) {
    return std::make_shared<EnrollmentServiceClient>(Token{}, std::move(busAddress), bound);
}

std::shared_ptr<EnrollmentServiceClient> EnrollmentServiceClient::shared() {
    static const std::shared_ptr<EnrollmentServiceClient> client = make();
    return client;
}

EnrollmentServiceClient::EnrollmentServiceClient(Token, std::string busAddress, Duration bound)
    : bound_(bound),
      queue_(DispatchQueue::makeSerial("corvane.platform.enrollment.client")),
      client_(std::make_unique<platformd::PlatformServiceClient>(kEnrollmentInterfaceName, std::move(busAddress))),
      configuration_(std::make_shared<const EnrollmentConfiguration>()) {}

EnrollmentServiceClient::~EnrollmentServiceClient() = default;

void EnrollmentServiceClient::startForFirstBoot() {
    {
        std::lock_guard lock(mutex_);
        firstBoot_ = true;
    }
    askDeviceFacts();
}

void EnrollmentServiceClient::startForPerUserRun(const Value& options) {
    askDeviceFacts();
    fetch(options);
}

void EnrollmentServiceClient::networkBecameAvailable() {
    bool fetchNow = false;
    {
        std::lock_guard lock(mutex_);
        networkAvailable_ = true;
        fetchNow = firstBoot_;
    }
    if (fetchNow) fetch(Value());
}

void EnrollmentServiceClient::networkBecameUnavailable() {
    std::lock_guard lock(mutex_);
    networkAvailable_ = false;
}

std::shared_ptr<const EnrollmentConfiguration> EnrollmentServiceClient::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

void EnrollmentServiceClient::askDeviceFacts() {
    std::shared_ptr<BoundedWait> arrived;
    {
        std::lock_guard lock(mutex_);
        if (factsArrived_) return;
        factsArrived_ = arrived = BoundedWait::make(bound_);
    }
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    client_->call(
        kDeviceFactsMember, {}, {WireType::Object},
        [weak, arrived](Arguments reply) {
            auto self = weak.lock();
            if (self && arrived->claim()) {
                std::lock_guard lock(self->mutex_);
                self->facts_ = EnrollmentDeviceFacts::fromValue(std::get<Value>(reply.at(0)));
            }
            arrived->signal();
        },
        [weak, arrived](const Error& error) {
            if (auto self = weak.lock(); self && arrived->claim())
                self->log_.write(log::Level::Error,
                                 fmt::format("The device-enrollment client has no device facts: {}", error.description()));
            arrived->signal();
        },
        busTimeout(bound_));
}

EnrollmentDeviceFacts EnrollmentServiceClient::deviceFacts() {
    askDeviceFacts();
    std::shared_ptr<BoundedWait> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived = factsArrived_;
    }
    if (!arrived->wait()) {
        // Said once: every later wait answers at once.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            log_.write(log::Level::Error, fmt::format("The device-enrollment client gave no device facts within {} s; "
                                                      "answering the defaults",
                                                      wholeSeconds(bound_)));
    }
    std::lock_guard lock(mutex_);
    return facts_;
}

void EnrollmentServiceClient::fetch(const Value& options) {
    {
        std::lock_guard lock(mutex_);
        if (fetchStarted_) return;
        fetchStarted_ = true;
    }
    // Whichever comes first, the answer or the end of the bound, decides.
    auto decided = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    auto expiry = queue_->asyncAfter(bound_, [weak, decided] {
        auto self = weak.lock();
        if (!self || decided->exchange(true)) return;
        self->log_.write(log::Level::Error,
                         fmt::format("The device-enrollment client did not answer the configuration fetch within {} s; "
                                     "it counts as a configuration error",
                                     wholeSeconds(self->bound_)));
        self->keep(EnrollmentConfiguration::failed(
            clientError(kEnrollmentErrorTimedOut, "The device-enrollment client did not answer in time.")));
    });
    client_->call(
        kFetchConfigurationMember, {options}, {WireType::Object, WireType::SecretString, WireType::Error},
        [weak, decided, expiry](Arguments reply) {
            auto self = weak.lock();
            if (!self || decided->exchange(true)) return;
            expiry->cancel();
            auto error = std::get<std::optional<Error>>(reply.at(2));
            if (error) return self->queue_->async([self, error = *error] { self->keep(EnrollmentConfiguration::failed(error)); });
            auto configuration = EnrollmentConfiguration::fromRecord(std::get<Value>(reply.at(0)),
                                                                     std::move(std::get<std::optional<Secret>>(reply.at(1))));
            const auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(configuration.fetchDelaySeconds));
            auto held = std::make_shared<EnrollmentConfiguration>(std::move(configuration));
            self->queue_->asyncAfter(delay, [self, held] { self->keep(std::move(*held)); });
        },
        [weak, decided, expiry](const Error& error) {
            auto self = weak.lock();
            if (!self || decided->exchange(true)) return;
            expiry->cancel();
            self->log_.write(log::Level::Error,
                             fmt::format("The device-enrollment client could not fetch the configuration: {}",
                                         error.description()));
            self->queue_->async([self] {
                self->keep(EnrollmentConfiguration::failed(
                    clientError(kEnrollmentErrorServiceUnavailable, "The device-enrollment client is not available.")));
            });
        },
        busTimeout(bound_));
}

void EnrollmentServiceClient::keep(EnrollmentConfiguration configuration) {
    const bool failed = configuration.configurationError.has_value();
    {
        std::lock_guard lock(mutex_);
        configuration_ = std::make_shared<const EnrollmentConfiguration>(std::move(configuration));
    }
    NotificationCenter::defaultCenter().post(failed ? kConfigurationFailedNotification : kConfigurationReceivedNotification);
}

void EnrollmentServiceClient::askWhetherActivationRecordExists() {
    client_->call(
        kActivationRecordExistsMember, {}, {WireType::Bool}, [](Arguments) {}, [](const Error&) {}, busTimeout(bound_));
}

void EnrollmentServiceClient::completeEnrollment(int phase, std::function<void(bool)> reply) {
    // Exactly one handler runs, by the bus's bound at the latest.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(reply));
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    client_->call(
        kCompleteEnrollmentMember, {ipc::Argument(static_cast<std::int64_t>(phase))}, {WireType::Bool},
        [once](Arguments answer) {
            const bool enrolled = std::get<bool>(answer.at(0));
            if (enrolled) NotificationCenter::defaultCenter().post(kEnrollmentCompletedNotification);
            (*once)(enrolled);
        },
        [weak, once, phase](const Error& error) {
            if (auto self = weak.lock())
                self->log_.write(log::Level::Error, fmt::format("The device-enrollment client could not complete the "
                                                                "enrollment of phase {}: {}",
                                                                phase, error.description()));
            (*once)(false);
        },
        busTimeout(bound_));
}

}  // namespace platform::enrollment
