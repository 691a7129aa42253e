/*
 * Carries cloud-account operations to one user's agent over IPC and turns each answer, or the lack
 * of one, into the reply the caller gave. A public method packs its arguments and goes through
 * send(), directly or by way of sendDone(); send() has the connection bound to the user before the
 * operation goes out. The reply sits in a shared pointer because the answer handler and the error
 * handler both need it. `boundToUser_` is shared by the calls under the mutex: a successful
 * binding sets it, and the client's forgotten handler clears it.
 */
#include "platform/cloudaccounts/AgentCloudAccountBackEnd.h"

#include "platform/cloudaccounts/CloudAccountServices.h"

#include "platform/services/useragent/CloudAccountContract.h"

#include <fmt/format.h>

namespace platform::cloudaccounts {

using ipc::Arguments;
using services::useragent::AgentOperation;
using services::useragent::CloudAccountContract;
using services::useragent::UserAgentContract;

namespace {

using Sec = std::optional<Secret>;
using Err = std::optional<Error>;

// Takes the member name and the reply description from the contract's entry for the selector, so
// the operations below need to give just the selector, the arguments and the time limit.
ipc::Call callOf(const char* selector, Arguments arguments, ipc::Timeout bound) {
    const AgentOperation& operation = CloudAccountContract::operation(selector);
    return ipc::Call{operation.member.memberName(), std::move(arguments), operation.member.reply, bound};
}

Error unavailable() { return CloudAccountServices::unavailableError(); }

// An empty secret travels as absent, so the agent can tell a code or token that was not given from
// one that was.
Sec secretOrNone(Secret secret) {
    if (secret.empty())
        return std::nullopt;
    return std::optional<Secret>(std::move(secret));
}

}  // namespace

// The client is given `busAddress_`, not the parameter, which has been moved from by then. This
// relies on `busAddress_` being declared before `client_`, as members are initialized in
// declaration order.
AgentCloudAccountBackEnd::AgentCloudAccountBackEnd(std::uint32_t uid, std::string busAddress, ipc::Timeout bound)
    : uid_(uid),
      busAddress_(std::move(busAddress)),
      bound_(bound),
      client_({services::useragent::kTrampolineServiceName, services::useragent::kTrampolineObjectPath,
               services::useragent::kCloudAccountInterfaceName, busAddress_, 0}) {
    // A new trampoline knows no binding: bind again before the next call.
    client_.setForgottenHandler([this] {
        std::lock_guard lock(mutex_);
        boundToUser_ = false;
    });
}

AgentCloudAccountBackEnd::~AgentCloudAccountBackEnd() = default;

// Sends at once on a bound connection; otherwise binds first and sends the call from the binding's
// reply. Two calls made before the first binding has answered each start a binding of their own,
// so no queue of waiting calls is needed. The object must be owned by a shared_ptr: without one,
// weak_from_this() is empty and an unbound call ends in the error handler.
void AgentCloudAccountBackEnd::send(ipc::Call call, ipc::ReplyHandler onReply, ipc::ErrorHandler onError) {
    bool bound;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the mutex is not held while the client sends; the client's forgotten
        // handler takes the same mutex.
        bound = boundToUser_;
    }
    if (bound) {
        client_.send(std::move(call), std::move(onReply), std::move(onError));
        return;
    }
    // The reply lambda is not mutable, so what it captures by value is const. The shared pointer
    // lets the call, with its secrets, be moved out there.
    auto pending = std::make_shared<ipc::Call>(std::move(call));
    std::weak_ptr<AgentCloudAccountBackEnd> weak = weak_from_this();
    client_.send(
        ipc::Call{UserAgentContract::startTrampolineMember().memberName(), ipc::packArguments(uid_),
                  UserAgentContract::startTrampolineMember().reply, bound_},
        [weak, pending, onReply, onError](Arguments reply) {
            auto self = weak.lock();
            // Two cases end here: the object went away while the binding was under way, or the
            // agent side answered false. The caller still hears of both through `onError`.
            if (!self || !std::get<bool>(reply.at(0))) {
                onError(Error(services::useragent::kCloudAuthenticationErrorDomain,
                              services::useragent::kCloudServiceUnavailable));
                return;
            }
            {
                std::lock_guard lock(self->mutex_);
                // Set before the waiting call goes out; later calls then skip the binding until
                // the forgotten handler clears the flag.
                self->boundToUser_ = true;
            }
            self->client_.send(std::move(*pending), onReply, onError);
        },
        onError);
}

void AgentCloudAccountBackEnd::authenticate(CloudAuthenticationRequest request, AuthenticateReply reply) {
    auto shared = std::make_shared<AuthenticateReply>(std::move(reply));
    Arguments arguments = ipc::packArguments(Value(std::move(request.accountName)),
                                             secretOrNone(std::move(request.password)),
                                             secretOrNone(std::move(request.code)),
                                             secretOrNone(std::move(request.identityToken)));
    send(
        callOf(services::useragent::kCloudAuthenticateSelector, std::move(arguments), bound_),
        [shared](Arguments answer) {
            CloudAuthentication outcome;
            outcome.results = std::move(std::get<Value>(answer.at(0)));
            outcome.token = std::move(std::get<Sec>(answer.at(1)));
            outcome.error = std::move(std::get<Err>(answer.at(2)));
            // An answer with neither an error nor a dictionary of results cannot pass as a
            // success, so it is reported as an unavailable service.
            if (!outcome.error && !outcome.results.isDictionary())
                outcome.error = unavailable();
            (*shared)(std::move(outcome));
        },
        [log = log_, shared](const Error& error) {
            // The transport's own error goes to the log alone; the caller gets the unavailable
            // error. The logger is captured by copy, so this handler does not depend on the
            // object.
            log.write(log::Level::Error,
                       fmt::format("The cloud back end gave no answer to an authentication: {}", error.description()));
            CloudAuthentication outcome;
            outcome.error = unavailable();
            (*shared)(std::move(outcome));
        });
}

void AgentCloudAccountBackEnd::signIn(std::string accountName, Secret identityToken,
                                      std::vector<std::string> services, DoneReply reply) {
    Array names;
    for (auto& service : services)
        names.push_back(Value(std::move(service)));
    sendDone(services::useragent::kCloudSignInSelector,
             ipc::packArguments(Value(std::move(accountName)), secretOrNone(std::move(identityToken)),
                                Value(std::move(names))),
             "a sign-in", std::move(reply));
}

void AgentCloudAccountBackEnd::signedInAccounts(AccountsReply reply) {
    auto shared = std::make_shared<AccountsReply>(std::move(reply));
    send(
        callOf(services::useragent::kCloudSignedInAccountsSelector, {}, bound_),
        [shared](Arguments answer) {
            // Anything but an array reads as an empty list, which is also what the error handler
            // gives, so an empty reply does not prove that there are no accounts.
            const Value& accounts = std::get<Value>(answer.at(0));
            (*shared)(accounts.arrayValue() ? *accounts.arrayValue() : Array{});
        },
        [log = log_, shared](const Error& error) {
            log.write(log::Level::Error, fmt::format("The cloud back end gave no answer to the signed-in accounts: {}",
                                                      error.description()));
            (*shared)(Array{});
        });
}

void AgentCloudAccountBackEnd::removeAccount(std::string accountName, DoneReply reply) {
    sendDone(services::useragent::kCloudRemoveAccountSelector, ipc::packArguments(Value(std::move(accountName))),
             "an account removal", std::move(reply));
}

// `what` is kept as a bare pointer until the error handler runs, so it must outlive the call; the
// callers here pass string literals.
void AgentCloudAccountBackEnd::sendDone(const char* selector, Arguments arguments, const char* what, DoneReply reply) {
    auto shared = std::make_shared<DoneReply>(std::move(reply));
    send(
        callOf(selector, std::move(arguments), bound_),
        [shared](Arguments answer) { (*shared)(std::get<bool>(answer.at(0)), std::get<Err>(answer.at(1))); },
        [log = log_, shared, what](const Error& error) {
            log.write(log::Level::Error, fmt::format("The cloud back end gave no answer to {}: {}", what, error.description()));
            (*shared)(false, unavailable());
        });
}

void AgentCloudAccountBackEnd::storagePlans(PlansReply reply) {
    auto shared = std::make_shared<PlansReply>(std::move(reply));
    send(
        callOf(services::useragent::kCloudStoragePlansSelector, {}, bound_),
        [shared](Arguments answer) {
            const Value& plans = std::get<Value>(answer.at(0));
            (*shared)(plans.arrayValue() ? *plans.arrayValue() : Array{});
        },
        [log = log_, shared](const Error& error) {
            log.write(log::Level::Error,
                      fmt::format("The cloud back end gave no answer to the storage plans: {}", error.description()));
            (*shared)(Array{});
        });
}

// Without an answer the reply is false with the unavailable error. That does not tell whether the
// agent carried out the purchase, since a time limit can also run out after the request was
// delivered.
void AgentCloudAccountBackEnd::purchaseStorage(std::string planName, std::string accountName, DoneReply reply) {
    auto shared = std::make_shared<DoneReply>(std::move(reply));
    send(
        callOf(services::useragent::kCloudPurchaseStorageSelector,
               ipc::packArguments(Value(std::move(planName)), Value(std::move(accountName))), bound_),
        [shared](Arguments answer) { (*shared)(std::get<bool>(answer.at(0)), std::get<Err>(answer.at(1))); },
        [log = log_, shared](const Error& error) {
            log.write(log::Level::Error,
                      fmt::format("The cloud back end gave no answer to a storage purchase: {}", error.description()));
            (*shared)(false, unavailable());
        });
}

// The answer is passed on in the shape it came, and a default Value() stands for no answer, so the
// caller has to test the type.
void AgentCloudAccountBackEnd::familyCircle(std::string accountName, FamilyReply reply) {
    auto shared = std::make_shared<FamilyReply>(std::move(reply));
    send(
        callOf(services::useragent::kCloudFamilyCircleSelector, ipc::packArguments(Value(std::move(accountName))),
               bound_),
        [shared](Arguments answer) { (*shared)(std::move(std::get<Value>(answer.at(0)))); },
        [log = log_, shared](const Error& error) {
            log.write(log::Level::Error,
                      fmt::format("The cloud back end gave no answer to the family circle: {}", error.description()));
            (*shared)(Value());
        });
}

}  // namespace platform::cloudaccounts
