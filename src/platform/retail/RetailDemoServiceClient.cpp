/*
 * Puts the retail-demonstration questions to the platform services as asynchronous calls and turns
 * each answer, or failure, into one reply. Yes-or-no questions share askBool; the status and the
 * code check unpack two booleans themselves. Fetching the users takes several calls: first the
 * records, then one password call per user, each started by the answer to the one before.
 */
#include "platform/retail/RetailDemoServiceClient.h"

#include "platform/retail/RetailDemoBusNames.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <fmt/format.h>

namespace platform::retail {

using platform::ipc::Arguments;
using platform::ipc::WireType;

namespace {

// Makes a credential from one record. Only a non-empty string user name is required; without it
// the record is dropped. A full name or administrator mark that is absent or of another type stays
// unset. The password is not looked for here: collectPasswords fills it in later.
std::optional<RetailCredential> credentialFrom(const Value& record) {
    const Value* name = record.find(kUserNameKey);
    if (!name || !name->stringValue() || name->stringValue()->empty()) return std::nullopt;
    RetailCredential credential;
    credential.userName = *name->stringValue();
    if (const Value* full = record.find(kFullNameKey); full && full->stringValue()) credential.fullName = *full->stringValue();
    if (const Value* admin = record.find(kIsAdminUserKey); admin && admin->boolValue())
        credential.isAdminUser = *admin->boolValue();
    return credential;
}

}  // namespace

RetailDemoServiceClient::RetailDemoServiceClient(std::string busAddress)
    : client_(std::make_shared<platform::platformd::PlatformServiceClient>(kRetailDemoInterfaceName,
                                                                             std::move(busAddress))) {}

RetailDemoServiceClient::~RetailDemoServiceClient() = default;

// Both the answer handler and the error handler need the reply, so they share one copy through a
// shared_ptr. The member name is copied into a string because the error handler runs later, when
// the caller's pointer may no longer be good. The wire type list and the std::get must stay in
// step: std::get throws when the value is of another type.
void RetailDemoServiceClient::askBool(const char* member, std::function<void(bool)> reply) {
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(reply));
    client_->call(
        member, {}, {WireType::Bool},
        [shared](Arguments answer) { (*shared)(std::get<bool>(answer.at(0))); },
        [this, shared, member = std::string(member)](const Error& error) {
            log_.write(log::Level::Error, fmt::format("The retail-demonstration service did not answer {}: {}", member,
                                                      error.description()));
            (*shared)(false);
        },
        kOperationBound);
}

void RetailDemoServiceClient::serviceStatus(std::function<void(RetailServiceStatus)> reply) {
    auto shared = std::make_shared<std::function<void(RetailServiceStatus)>>(std::move(reply));
    // The two booleans are taken by position: first offersCredentials, then offersDownload.
    // Swapping either side would exchange the meanings without a compile error.
    client_->call(
        kServiceStatusMember, {}, {WireType::Bool, WireType::Bool},
        [shared](Arguments answer) {
            (*shared)(RetailServiceStatus{std::get<bool>(answer.at(0)), std::get<bool>(answer.at(1))});
        },
        [this, shared](const Error& error) {
            // A failure here is itself an answer, that there is no usable service, so it is logged
            // at the default level and not as an error.
            log_.write(log::Level::Default,
                       fmt::format("No retail-demonstration service: {}", error.description()));
            (*shared)(RetailServiceStatus{});
        },
        kOperationBound);
}

void RetailDemoServiceClient::isDeviceEnrolled(std::function<void(bool)> reply) {
    askBool(kIsDeviceEnrolledMember, std::move(reply));
}

void RetailDemoServiceClient::validateCode(const Secret& code, std::function<void(RetailValidation)> reply) {
    auto shared = std::make_shared<std::function<void(RetailValidation)>>(std::move(reply));
    // The leading true marks that the service answered, which sets a refusal apart from silence.
    // An answer of (false, true) becomes answered, not accepted, skip the code screen; a failure
    // leaves all three false.
    client_->call(
        kValidateCodeMember, {std::optional<Secret>(code)}, {WireType::Bool, WireType::Bool},
        [shared](Arguments answer) {
            (*shared)(RetailValidation{true, std::get<bool>(answer.at(0)), std::get<bool>(answer.at(1))});
        },
        [this, shared](const Error& error) {
            log_.write(log::Level::Error,
                       fmt::format("The retail-demonstration service did not check the code: {}", error.description()));
            (*shared)(RetailValidation{});
        },
        kOperationBound);
}

void RetailDemoServiceClient::downloadPackage(std::function<void(bool)> reply) {
    askBool(kDownloadPackageMember, std::move(reply));
}

void RetailDemoServiceClient::startDemoEnrollment(std::function<void()> done) {
    // The service's boolean is dropped: `done` runs alike when the enrollment started, was refused
    // or got no answer, so it only tells that the attempt is over.
    askBool(kStartDemoEnrollmentMember, [done = std::move(done)](bool) { done(); });
}

void RetailDemoServiceClient::demoUserCredentials(std::function<void(std::vector<RetailCredential>)> reply) {
    auto shared = std::make_shared<std::function<void(std::vector<RetailCredential>)>>(std::move(reply));
    client_->call(
        kDemoUserCredentialsMember, {}, {WireType::Object},
        [this, shared](Arguments answer) {
            // The list is shared because it must outlive this handler and pass through the chain
            // of password calls. An answer that is not an array leaves it empty, and
            // collectPasswords then replies at once with no users.
            auto users = std::make_shared<std::vector<RetailCredential>>();
            if (const Array* records = std::get<Value>(answer.at(0)).arrayValue())
                for (const Value& record : *records)
                    if (auto credential = credentialFrom(record)) users->push_back(std::move(*credential));
            collectPasswords(users, 0, shared);
        },
        [this, shared](const Error& error) {
            log_.write(log::Level::Error, fmt::format("The retail-demonstration service gave no users: {}",
                                                      error.description()));
            (*shared)({});
        },
        kOperationBound);
}

// Asks for the password of the user at `next`, then calls itself from the handler until the index
// reaches the end of the list. With users A, B and C where the call for B fails: A is filled at 0,
// B is erased at 1, C moves to 1 and is filled there, and at 2 the reply gets A and C. The time
// bound applies to each call, so three users may take up to four bounds, the records included.
void RetailDemoServiceClient::collectPasswords(
    std::shared_ptr<std::vector<RetailCredential>> users, std::size_t next,
    std::shared_ptr<std::function<void(std::vector<RetailCredential>)>> reply) {
    // The list is moved out, which is sound only because no further call is pending on it at this
    // point.
    if (next == users->size()) return (*reply)(std::move(*users));
    client_->call(
        kDemoUserPasswordMember, {Value((*users)[next].userName)}, {WireType::SecretString},
        [this, users, next, reply](Arguments answer) {
            if (auto& password = std::get<std::optional<Secret>>(answer.at(0)))
                (*users)[next].password = std::move(*password);
            collectPasswords(users, next + 1, reply);
        },
        [this, users, next, reply](const Error& error) {
            // A user without its password cannot be created: it is left out.
            log_.write(log::Level::Error, fmt::format("No password for the demonstration user {}: {}",
                                                      (*users)[next].userName, error.description()));
            // Erasing moves the following user into this index, so the next call keeps `next`;
            // adding one would skip that user. The log line above reads the name first, while the
            // entry still exists.
            users->erase(users->begin() + static_cast<std::ptrdiff_t>(next));
            collectPasswords(users, next, reply);
        },
        kOperationBound);
}

}  // namespace platform::retail
