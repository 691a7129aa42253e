// The agent's cloud back end: the operations of "corvane.platform.CloudAccount"
// and the agent operations that read or change the signed-in account.

#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/services/useragent/UserAgentService.h"

#include <fmt/format.h>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;

namespace {

using Sec = std::optional<Secret>;
using Err = std::optional<Error>;

// The operation must declare this argument as an object, or std::get throws. An object that is not
// a string reads as an empty string.
std::string textArgument(const Arguments& arguments, std::size_t index) {
    const Value& value = std::get<Value>(arguments.at(index));
    return value.stringValue() ? *value.stringValue() : std::string();
}

// Moves the secret out of the arguments, so each index is to be read once; a second read would
// find only what the move left. An absent secret reads as a default one.
Secret secretArgument(Arguments& arguments, std::size_t index) {
    auto& secret = std::get<Sec>(arguments.at(index));
    return secret ? std::move(*secret) : Secret();
}

Err errorOrNone(bool success, const Error& error) {
    if (success)
        return std::nullopt;
    // A failure is not replied without an error: one whose domain was left empty goes out as
    // kCloudServiceUnavailable.
    return error.domain.empty() ? Error(kCloudAuthenticationErrorDomain, kCloudServiceUnavailable) : error;
}

}  // namespace

// Registers one operation of the cloud interface. A bus call passes through answerCall() and then
// joins cloudQueue_, where answer runs and has to see to the reply itself. The selector is
// captured as a bare pointer, so its text must outlive the registration.
void UserAgentService::serveCloud(const char* selector, std::function<void(Arguments&, const Replier&)> answer) {
    const AgentOperation& operation = CloudAccountContract::operation(selector);
    cloudInterface_->add(operation.member, [this, selector, answer = std::move(answer)](
                                               const CallContext&, Arguments arguments, Replier replier) {
        // The answer runs after this handler has returned, so the arguments need an owner of their
        // own; sharing them gives both lambdas one set instead of a copy each.
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(selector, replier, [this, answer, shared](const Replier& r) {
            // One back-end call at a time, off the bus's thread.
            cloudQueue_->async([answer, shared, r] { answer(*shared, r); });
        });
    });
}

void UserAgentService::registerCloudOperations() {
    // The arguments move into a new shared pointer because the throttle may put the check off
    // until this callback is over, when the reference would no longer be valid.
    serveCloud(kCloudAuthenticateSelector, [this](Arguments& arguments, const Replier& replier) {
        authenticateCloudAccount(std::make_shared<Arguments>(std::move(arguments)), replier);
    });
    serveCloud(kCloudSignInSelector, [this](Arguments& arguments, const Replier& replier) {
        std::string name = textArgument(arguments, 0);
        Secret token = secretArgument(arguments, 1);
        Error error;
        bool signedIn = cloud_.signIn(name, token, std::get<Value>(arguments.at(2)), &error);
        // Cleared as soon as the back end is done with it, before the log line and the reply.
        token.clear();
        log_.write(log::Level::Default, signedIn ? "Signed the user in to a cloud account"
                                                 : "Refused a cloud sign-in without a valid identity token");
        replier.reply(ipc::packArguments(signedIn, errorOrNone(signedIn, error)));
    });
    // The array is wrapped in a Value so that it travels as the one object of the reply.
    serveCloud(kCloudSignedInAccountsSelector, [this](Arguments&, const Replier& replier) {
        replier.reply(ipc::packArguments(Value(cloud_.signedInAccounts())));
    });
    serveCloud(kCloudFamilyCircleSelector, [this](Arguments& arguments, const Replier& replier) {
        replier.reply(ipc::packArguments(cloud_.familyCircle(textArgument(arguments, 0))));
    });
    serveCloud(kCloudRemoveAccountSelector, [this](Arguments& arguments, const Replier& replier) {
        Error error;
        bool removed = cloud_.removeAccount(textArgument(arguments, 0), &error);
        replier.reply(ipc::packArguments(removed, errorOrNone(removed, error)));
    });

    // The two agent operations over the same account store, unless scripted.
    const AgentOperation* info = UserAgentContract::operationForSelector("getLoggedInCirrantUserInfo:");
    // The captured pointer leads into the static operation table and stays valid. A scripted reply
    // wins and never touches the account store; one that does not fit counts as none here, because
    // misfit is not asked for, and the store answers instead.
    interface_->add(info->member, [this, info](const CallContext&, Arguments, Replier replier) {
        answerCall(info->member.selector, replier, [this, info](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(info->member))
                return r.reply(std::move(*scripted));
            cloudQueue_->async([this, r] {
                Array accounts = cloud_.signedInAccounts();
                // The operation declares five reply objects, so even "nobody is signed in" has to
                // carry five nulls.
                if (accounts.empty())
                    return r.reply(ipc::packArguments(Value(), Value(), Value(), Value(), Value()));
                const Value& account = accounts.front();
                // A key that the account lacks becomes a null in its place, which keeps the later
                // values in position.
                auto entry = [&account](const char* key) {
                    const Value* value = account.find(key);
                    return value ? *value : Value();
                };
                r.reply(ipc::packArguments(entry("AccountName"), entry("AccountID"), Value(), Value(), Value()));
            });
        });
    });
    // The account object of an account signed in during this run or before
    // it: the setup program asks for it right after the sign-in.
    const AgentOperation* fetch = UserAgentContract::operationForSelector("fetchACAccountForUsername:withCompletionHandler:");
    interface_->add(fetch->member, [this, fetch](const CallContext&, Arguments arguments, Replier replier) {
        auto name = std::make_shared<std::string>(textArgument(arguments, 0));
        answerCall(fetch->member.selector, replier, [this, fetch, name](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(fetch->member))
                return r.reply(std::move(*scripted));
            cloudQueue_->async([this, name, r] {
                Value object = cloud_.signedInAccountObject(*name);
                const Value* username = object.find("username");
                // Copied before the reply is packed: username points into object, which is moved
                // away on the next line.
                Value text = username ? *username : Value();
                r.reply(ipc::packArguments(std::move(object), std::move(text)));
            });
        });
    });
    // The silent re-authentication after the sign-in panes, unless scripted.
    const AgentOperation* reauth = UserAgentContract::operationForSelector(
        "performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
        "withCompletionHandler:");
    // The script is asked before the queue is joined, so a scripted re-authentication neither
    // waits for the throttle nor counts as a guess.
    interface_->add(reauth->member, [this, reauth](const CallContext&, Arguments arguments, Replier replier) {
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(reauth->member.selector, replier, [this, reauth, shared](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(reauth->member))
                return r.reply(std::move(*scripted));
            cloudQueue_->async([this, shared, r] { reauthenticateCloudAccount(shared, r); });
        });
    });
    const AgentOperation* logout = UserAgentContract::operationForSelector("logoutOfCirrant:");
    interface_->add(logout->member, [this, logout](const CallContext&, Arguments, Replier replier) {
        answerCall(logout->member.selector, replier, [this, logout](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(logout->member))
                return r.reply(std::move(*scripted));
            cloudQueue_->async([this, r] {
                Error error;
                bool removed = cloud_.removeAllAccounts(&error);
                // The reply is a bare bool, so the cause of a failure is kept in the log alone.
                if (!removed)
                    log_.write(log::Level::Error,
                               fmt::format("Could not log out of the cloud account: {}", error.description()));
                r.reply(ipc::packArguments(removed));
            });
        });
    });
}

// A wrong password or code makes the next check wait (as the user's own
// password does), so the back end cannot be used to guess either quickly.
bool UserAgentService::heldByCloudThrottle(std::function<void()> retry) {
    // True means the call is parked: retry runs on cloudQueue_ once the wait is over, and the
    // caller must return at once without replying. A retry comes through here again, so it can be
    // parked more than once if another failure has been recorded meanwhile.
    Duration wait = cloudThrottle_.waitBeforeCheck(Clock::current().now());
    if (wait <= Duration::zero()) return false;
    std::lock_guard lock(heldMutex_);
    // The delayed call's handle is kept in delayed_, which is changed here under heldMutex_.
    delayed_.push_back(cloudQueue_->asyncAfter(wait, std::move(retry)));
    return true;
}

void UserAgentService::authenticateCloudAccount(std::shared_ptr<Arguments> arguments, const Replier& replier) {
    // Must come before the secrets are read. secretArgument() empties the shared arguments, and a
    // parked call needs them whole when it is tried again.
    if (heldByCloudThrottle([this, arguments, replier] { authenticateCloudAccount(arguments, replier); })) return;
    Secret password = secretArgument(*arguments, 1);
    Secret code = secretArgument(*arguments, 2);
    Secret token = secretArgument(*arguments, 3);
    CloudBackEnd::Authentication outcome = cloud_.authenticate(textArgument(*arguments, 0), password, code, token);
    password.clear();
    code.clear();
    token.clear();
    // Three outcomes: a wrong guess lengthens the record of failures, a success is recorded as
    // such, and an error that was no guess, such as an unavailable service, leaves the throttle as
    // it was.
    if (outcome.wrongGuess)
        cloudThrottle_.recordFailure(Clock::current().now());
    else if (!outcome.error)
        cloudThrottle_.recordSuccess();
    // Names the error's domain and code only, not the account. It has to precede the reply, which
    // moves the error away.
    log_.write(log::Level::Default,
               outcome.error ? fmt::format("A cloud authentication ended with {} {}", outcome.error->domain,
                                           outcome.error->code)
                             : std::string("A cloud authentication succeeded"));
    replier.reply(ipc::packArguments(std::move(outcome.results), std::move(outcome.token), std::move(outcome.error)));
}

// Success keeps the caller's own results: the reply carries none (and so no
// secret). A wrong password waits like any other guess.
void UserAgentService::reauthenticateCloudAccount(std::shared_ptr<Arguments> arguments, const Replier& replier) {
    // Shares its throttle with authenticateCloudAccount(), so a wrong guess in one operation also
    // delays the other.
    if (heldByCloudThrottle([this, arguments, replier] { reauthenticateCloudAccount(arguments, replier); })) return;
    Secret password = secretArgument(*arguments, 1);
    // Of the operation's five arguments, only the user name and the password are used.
    CloudBackEnd::Authentication outcome = cloud_.reauthenticate(textArgument(*arguments, 0), password);
    password.clear();
    if (outcome.wrongGuess)
        cloudThrottle_.recordFailure(Clock::current().now());
    else if (!outcome.error)
        cloudThrottle_.recordSuccess();
    log_.write(log::Level::Default, outcome.error ? fmt::format("A silent cloud re-authentication ended with {} {}",
                                                                outcome.error->domain, outcome.error->code)
                                                  : std::string("A silent cloud re-authentication succeeded"));
    replier.reply(ipc::packArguments(!outcome.error, Value()));
}

}  // namespace platform::services::useragent
