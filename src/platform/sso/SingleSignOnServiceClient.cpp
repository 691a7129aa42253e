/*
 * Turns each registration request into one asynchronous bus call with two callbacks, one for the
 * answer and one for a failed call. The answer callback unpacks the arguments by position, in the
 * order of the wire types listed in the call; the failure callback logs and gives the caller a
 * failure value. The callbacks capture the reply and a copy of the logger instead of the client
 * object, so they touch none of its members. All calls share the bound given at construction.
 */
#include "platform/sso/SingleSignOnServiceClient.h"

#include "platform/services/platformd/client/PlatformServiceClient.h"
#include "platform/sso/SingleSignOnBusNames.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::sso {

using ipc::Arguments;
using ipc::WireType;

namespace {

ipc::Timeout busTimeout(Duration bound) {
    // The bound is forced into the range the call may use: 20 ms becomes 100 ms, and anything
    // above kLongestTimeout becomes kLongestTimeout.
    const auto wanted = std::chrono::duration_cast<ipc::Timeout>(bound);
    return std::clamp<ipc::Timeout>(wanted, std::chrono::milliseconds(100),
                                    platformd::PlatformServiceClient::kLongestTimeout);
}

Error unavailable() {
    return Error(kSingleSignOnErrorDomain, kSingleSignOnErrorServiceUnavailable,
                 Value::dictionary({{kErrorLocalizedDescriptionKey,
                                     Value("The single-sign-on registration service did not answer.")}}));
}

}  // namespace

SingleSignOnServiceClient::SingleSignOnServiceClient(std::string busAddress, Duration bound)
    : bound_(bound),
      client_(std::make_unique<platformd::PlatformServiceClient>(kSingleSignOnInterfaceName, std::move(busAddress))) {}

SingleSignOnServiceClient::~SingleSignOnServiceClient() = default;

std::shared_ptr<SingleSignOnServiceClient> SingleSignOnServiceClient::shared() {
    // Made on first use with the default arguments, and kept until the process ends because the
    // static holds a reference.
    static const auto client = std::make_shared<SingleSignOnServiceClient>();
    return client;
}

void SingleSignOnServiceClient::failed(const log::Logger& log, std::string_view what, const Error& error) {
    log.write(log::Level::Error, fmt::format("The single-sign-on registration service gave no answer to {}: {}", what,
                                              error.description()));
}

void SingleSignOnServiceClient::needsToRun(std::string registration, NeedsToRunReply reply) {
    // Both callbacks need the reply but only one of them is to run it, so they share a single copy
    // through this pointer.
    auto shared = std::make_shared<NeedsToRunReply>(std::move(reply));
    client_->call(
        kNeedsToRunMember, {Value(registration)}, {WireType::Bool, WireType::Bool},
        [shared](Arguments answer) {
            (*shared)(NeedsToRunAnswer{std::get<bool>(answer.at(0)), std::get<bool>(answer.at(1))});
        },
        [log = log_, shared, registration](const Error& error) {
            // The default answer has both flags false, so a failed call reads as no work to do and
            // also does not claim that the registration was completed.
            failed(log, fmt::format("whether {} needs to run", registration), error);
            (*shared)(NeedsToRunAnswer{});
        },
        busTimeout(bound_));
}

void SingleSignOnServiceClient::authenticate(std::string account, Secret password, AuthenticateReply reply) {
    auto shared = std::make_shared<AuthenticateReply>(std::move(reply));
    client_->call(
        kAuthenticateMember, {Value(std::move(account)), std::optional<Secret>(std::move(password))},
        {WireType::Object, WireType::Error},
        [shared](Arguments answer) {
            auto error = std::get<std::optional<Error>>(answer.at(1));
            auto context = std::get<Value>(answer.at(0));
            // An error from the service wins over any context sent with it. With no error, a
            // context that is not a dictionary is still a failure and gets the unavailable error,
            // so the caller receives either a dictionary or an error, not both and not neither.
            if (error || !context.isDictionary()) return (*shared)(std::nullopt, error ? error : unavailable());
            (*shared)(std::move(context), std::nullopt);
        },
        [log = log_, shared](const Error& error) {
            // The operation is named by a fixed text, which keeps the account name out of this
            // part of the log line.
            failed(log, "the sign-in", error);
            (*shared)(std::nullopt, unavailable());
        },
        busTimeout(bound_));
}

// The common path of both registrations, which differ only in the member called. The failure
// callback keeps the raw pointer for its log line, so the text must outlive the call; the
// constants passed below do.
void SingleSignOnServiceClient::registration(const char* member, RegistrationReply reply) {
    auto shared = std::make_shared<RegistrationReply>(std::move(reply));
    client_->call(
        member, {}, {WireType::Error},
        [shared](Arguments answer) { (*shared)(std::get<std::optional<Error>>(answer.at(0))); },
        [log = log_, shared, member](const Error& error) {
            failed(log, member, error);
            (*shared)(unavailable());
        },
        busTimeout(bound_));
}

void SingleSignOnServiceClient::registerDevice(RegistrationReply reply) { registration(kRegisterDeviceMember, std::move(reply)); }

void SingleSignOnServiceClient::registerUser(RegistrationReply reply) { registration(kRegisterUserMember, std::move(reply)); }

void SingleSignOnServiceClient::saveCreatedUser(std::string userName, Secret password, std::function<void(bool)> reply) {
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(reply));
    client_->call(
        kSaveCreatedUserMember, {Value(std::move(userName)), std::optional<Secret>(std::move(password))},
        {WireType::Bool}, [shared](Arguments answer) { (*shared)(std::get<bool>(answer.at(0))); },
        [log = log_, shared](const Error& error) {
            // The caller gets the same false for a failed call as for a refusal by the service;
            // only the log tells them apart.
            failed(log, "saving the created user", error);
            (*shared)(false);
        },
        busTimeout(bound_));
}

}  // namespace platform::sso
