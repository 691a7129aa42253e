/*
 * Puts the enrollment questions to the platform service over the bus, and keeps the device facts
 * and the configuration in memory so that later questions are answered from there. Both are
 * requested at most once per client, and each request races a timer on queue_: the first outcome
 * settles it and later ones are ignored. State is guarded by mutex_, while waiters and
 * notifications run after it is released. On first boot the start must come before the network
 * notice, because that notice fetches only once firstBoot_ is set.
 */
#include "platform/enrollment/EnrollmentServiceClient.h"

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

// Rounds toward zero, for log texts only: a bound of 2.9 s is logged as 2 s.
long long wholeSeconds(Duration duration) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

Error clientError(int code, std::string description) {
    return Error(kEnrollmentErrorDomain, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

// Keeps the bus's own timeout between one second and the longest the service client allows. The
// timers on queue_ use the bound unclamped, so with a bound of 200 ms the timer gives up at 200 ms
// although the bus call may go on for a second. Calls without such a timer rely on this timeout
// alone.
ipc::Timeout busTimeout(Duration bound) {
    const auto wanted = std::chrono::duration_cast<ipc::Timeout>(bound);
    return std::clamp<ipc::Timeout>(wanted, std::chrono::seconds(1), platformd::PlatformServiceClient::kLongestTimeout);
}

}  // namespace

// The client has to be owned by a shared_ptr, because its calls use weak_from_this(), which gives
// an empty pointer for an object that is not.
std::shared_ptr<EnrollmentServiceClient> EnrollmentServiceClient::make(std::string busAddress, Duration bound) {
    return std::make_shared<EnrollmentServiceClient>(Token{}, std::move(busAddress), bound);
}

// Built on first use and then the same for the whole process; the language makes that
// initialisation happen once even when threads race for it.
std::shared_ptr<EnrollmentServiceClient> EnrollmentServiceClient::shared() {
    static const std::shared_ptr<EnrollmentServiceClient> client = make();
    return client;
}

// Starts with an empty configuration rather than a null pointer, since callers such as
// SkipKeyUtility dereference configuration() without a check. Nothing is asked here:
// weak_from_this() does not work until construction is over.
EnrollmentServiceClient::EnrollmentServiceClient(Token, std::string busAddress, Duration bound)
    : bound_(bound),
      queue_(DispatchQueue::makeSerial("corvane.platform.enrollment.client")),
      client_(std::make_unique<platformd::PlatformServiceClient>(kEnrollmentInterfaceName, std::move(busAddress))),
      configuration_(std::make_shared<const EnrollmentConfiguration>()) {}

EnrollmentServiceClient::~EnrollmentServiceClient() = default;

// Fetches no configuration yet; it only sets the flag that lets networkBecameAvailable() do so.
void EnrollmentServiceClient::startForFirstBoot() {
    {
        std::lock_guard lock(mutex_);
        firstBoot_ = true;
    }
    askDeviceFacts();
}

// Leaves firstBoot_ unset, so later network changes start no fetch in this run.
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
    // Called after the lock is released, since fetch() takes mutex_ itself. A network that comes
    // and goes repeats this call, but only the first one fetches.
    if (fetchNow) fetch(Value());
}

// A fetch already under way is not cancelled; it ends by its answer or its bound.
void EnrollmentServiceClient::networkBecameUnavailable() {
    std::lock_guard lock(mutex_);
    networkAvailable_ = false;
}

// The caller gets a snapshot that does not change: keep() puts a new object in place and leaves
// the old one to those still holding it.
std::shared_ptr<const EnrollmentConfiguration> EnrollmentServiceClient::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

void EnrollmentServiceClient::askDeviceFacts() {
    {
        std::lock_guard lock(mutex_);
        // Set before the call goes out and never cleared, so concurrent callers send one question
        // and a failed one is not repeated.
        if (factsAsked_) return;
        factsAsked_ = true;
    }
    // Whichever comes first, the answer or the end of the bound, decides.
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    auto expiry = queue_->asyncAfter(bound_, [weak] {
        auto self = weak.lock();
        // This test only spares a misleading log line; settleDeviceFacts() checks again under the
        // lock and has the final say.
        if (!self || self->hasDeviceFacts()) return;
        self->log_.write(log::Level::Error, fmt::format("The device-enrollment client gave no device facts within {} s; "
                                                        "answering the defaults",
                                                        wholeSeconds(self->bound_)));
        self->settleDeviceFacts(std::nullopt);
    });
    client_->call(
        kDeviceFactsMember, {}, {WireType::Object},
        [weak, expiry](Arguments reply) {
            expiry->cancel();
            if (auto self = weak.lock()) self->settleDeviceFacts(EnrollmentDeviceFacts::fromValue(std::get<Value>(reply.at(0))));
        },
        [weak, expiry](const Error& error) {
            expiry->cancel();
            auto self = weak.lock();
            if (!self || self->hasDeviceFacts()) return;
            self->log_.write(log::Level::Error,
                             fmt::format("The device-enrollment client has no device facts: {}", error.description()));
            self->settleDeviceFacts(std::nullopt);
        },
        busTimeout(bound_));
}

// Nothing in `facts` means the client gave up: facts_ keeps its defaults, yet counts as known from
// then on, so waiters are released either way.
void EnrollmentServiceClient::settleDeviceFacts(std::optional<EnrollmentDeviceFacts> facts) {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        if (factsKnown_) return;  // a reply after the bound changes nothing
        factsKnown_ = true;
        if (facts) facts_ = std::move(*facts);
        waiters.swap(factsWaiters_);
    }
    // Run outside the lock, because a waiter is likely to call deviceFacts(), which takes mutex_.
    for (auto& known : waiters) known();
}

// The first call may itself send the question, and then returns the defaults without waiting for
// the answer.
EnrollmentDeviceFacts EnrollmentServiceClient::deviceFacts() {
    askDeviceFacts();
    std::lock_guard lock(mutex_);
    return facts_;
}

bool EnrollmentServiceClient::hasDeviceFacts() const {
    std::lock_guard lock(mutex_);
    return factsKnown_;
}

void EnrollmentServiceClient::whenDeviceFactsKnown(std::function<void()> known) {
    askDeviceFacts();
    {
        std::lock_guard lock(mutex_);
        // Testing and queueing under one lock leaves no gap in which the facts could settle and
        // the new waiter be left behind.
        if (!factsKnown_) return factsWaiters_.push_back(std::move(known));
    }
    known();
}

// Only the first call counts: the options of a later one are ignored, and a failed fetch is not
// started again.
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
        // exchange() returns the old value, so just the first of the timer and the two reply
        // handlers sees false and goes on. The guard is needed here because keep() would overwrite
        // a configuration already held.
        if (!self || decided->exchange(true)) return;
        self->log_.write(log::Level::Error,
                         fmt::format("The device-enrollment client did not answer the configuration fetch within {} s; "
                                     "it counts as a configuration error",
                                     wholeSeconds(self->bound_)));
        // Already on queue_, so keep() is called directly; the bus handlers below have to hop
        // there first.
        self->keep(EnrollmentConfiguration::failed(
            clientError(kEnrollmentErrorTimedOut, "The device-enrollment client did not answer in time.")));
    });
    // The reply positions follow this list of types: 0 the record, 1 the password, 2 the error, 3
    // the user secrets. Changing the order here means changing the indexes in the handler too.
    client_->call(
        kFetchConfigurationMember, {options},
        {WireType::Object, WireType::SecretString, WireType::Error, WireType::SecretDictionaryArray},
        [weak, decided, expiry](Arguments reply) {
            auto self = weak.lock();
            if (!self || decided->exchange(true)) return;
            expiry->cancel();
            auto error = std::get<std::optional<Error>>(reply.at(2));
            // The error is looked at first, since an answer with an error carries no record to
            // parse.
            if (error) return self->queue_->async([self, error = *error] { self->keep(EnrollmentConfiguration::failed(error)); });
            auto held = std::make_shared<EnrollmentConfiguration>(EnrollmentConfiguration::fromRecord(
                std::get<Value>(reply.at(0)), std::move(std::get<std::optional<Secret>>(reply.at(1))),
                std::move(std::get<std::vector<ipc::SecretDictionary>>(reply.at(3)))));
            // Holding `self` strongly keeps the client alive until the configuration has been
            // stored and announced.
            self->queue_->async([self, held] { self->keep(std::move(*held)); });
        },
        [weak, decided, expiry](const Error& error) {
            auto self = weak.lock();
            if (!self || decided->exchange(true)) return;
            expiry->cancel();
            self->log_.write(log::Level::Error,
                             fmt::format("The device-enrollment client could not fetch the configuration: {}",
                                         error.description()));
            // The bus error's details go to the log only; callers see the general "service
            // unavailable" code.
            self->queue_->async([self] {
                self->keep(EnrollmentConfiguration::failed(
                    clientError(kEnrollmentErrorServiceUnavailable, "The device-enrollment client is not available.")));
            });
        },
        busTimeout(bound_), EnrollmentConfiguration::userSecretKeys());
}

void EnrollmentServiceClient::keep(EnrollmentConfiguration configuration) {
    // Read before the configuration is moved away below.
    const bool failed = configuration.configurationError.has_value();
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        configuration_ = std::make_shared<const EnrollmentConfiguration>(std::move(configuration));
        // Set together with configuration_ under one lock, so whoever sees the fetch as ended also
        // finds its result.
        fetchEnded_ = true;
        waiters.swap(fetchWaiters_);
    }
    // Posted after the lock is released, so an observer can call configuration() and get the new
    // one. Observers of the notification are told before the waiters.
    NotificationCenter::defaultCenter().post(failed ? kConfigurationFailedNotification : kConfigurationReceivedNotification);
    for (auto& ended : waiters) ended();
}

void EnrollmentServiceClient::whenConfigurationFetchEnded(std::function<void()> ended) {
    {
        std::lock_guard lock(mutex_);
        // As with the facts, the test and the queueing share one lock so that keep() cannot slip
        // in between.
        if (!fetchEnded_) return fetchWaiters_.push_back(std::move(ended));
    }
    ended();
}

// Only the asking matters: the answer and any failure are both dropped.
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
            // Posted before the reply, and only when the service says the machine is enrolled. The
            // facts and configuration held here are not refreshed by it.
            if (enrolled) NotificationCenter::defaultCenter().post(kEnrollmentCompletedNotification);
            (*once)(enrolled);
        },
        [weak, once, phase](const Error& error) {
            // The client is needed only for the log; the caller gets its reply even when the
            // client is gone.
            if (auto self = weak.lock())
                self->log_.write(log::Level::Error, fmt::format("The device-enrollment client could not complete the "
                                                                "enrollment of phase {}: {}",
                                                                phase, error.description()));
            (*once)(false);
        },
        busTimeout(bound_));
}

void EnrollmentServiceClient::bootstrapToken(const Value& options, BootstrapTokenReply reply) {
    // Exactly one reply, by the bus's bound at the latest.
    auto once = std::make_shared<BootstrapTokenReply>(std::move(reply));
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    // The token is moved straight from the answer to the caller, and the client keeps no copy. An
    // error from the service is passed on as it came, next to whatever token the answer holds.
    client_->call(
        kBootstrapTokenMember, {options}, {WireType::SecretString, WireType::Error},
        [once](Arguments answer) {
            (*once)(std::move(std::get<std::optional<Secret>>(answer.at(0))),
                    std::get<std::optional<Error>>(answer.at(1)));
        },
        [weak, once](const Error& error) {
            // A failed call is logged in detail, but the caller gets the general "service
            // unavailable" error in place of the bus's own.
            if (auto self = weak.lock())
                self->log_.write(log::Level::Error,
                                 fmt::format("The device-enrollment client gave no bootstrap token: {}",
                                             error.description()));
            (*once)(std::nullopt, clientError(kEnrollmentErrorServiceUnavailable,
                                              "The device-enrollment client is not available."));
        },
        busTimeout(bound_));
}

// The caller is not told the outcome, and a failed call leaves only a log entry.
void EnrollmentServiceClient::recordManualAccountCreation(const std::string& uuid) {
    std::weak_ptr<EnrollmentServiceClient> weak = weak_from_this();
    client_->call(
        kRecordManualAccountCreationMember, {Value(uuid)}, {WireType::Bool}, [](Arguments) {},
        [weak](const Error& error) {
            if (auto self = weak.lock())
                self->log_.write(log::Level::Error,
                                 fmt::format("The device-enrollment client did not record the account made by hand: {}",
                                             error.description()));
        },
        busTimeout(bound_));
}

}  // namespace platform::enrollment
