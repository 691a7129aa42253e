// The agent's data-protection operations: the eleven that answer an
// enrollment status, and the credential-store sync switch. A reply the
// answers file scripts under "Replies" wins; otherwise the signed-in
// account's "DataProtection" entry answers (DataProtectionBackEnd.h);
// otherwise the plain default (skipped). Secrets are checked, wiped and
// never logged; a wrong one makes the next check wait (the cloud throttle).

#include "platform/services/useragent/UserAgentService.h"

#include <fmt/format.h>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;

namespace {

using Sec = std::optional<Secret>;
using Answer = DataProtectionBackEnd::Answer;

// Moves the secret out of its slot and hands it to the caller. An absent secret comes back as an
// empty Secret, so the check still runs and judges it. The slot must hold an optional Secret:
// std::get throws on another type, and at() throws when the index is past the end.
Secret takeSecret(Arguments& arguments, std::size_t index) {
    auto& secret = std::get<Sec>(arguments.at(index));
    Secret taken = secret ? std::move(*secret) : Secret();
    // Moving the value out leaves the optional engaged, so the slot still holds a Secret object
    // and is cleared explicitly.
    if (secret)
        secret->clear();
    return taken;
}

// Status, devices, info: this order has to match the reply types the contract declares for the
// enrollment operations, because the values are packed by position.
Arguments packed(Answer answer) {
    return ipc::packArguments(answer.status, std::move(answer.devices), std::move(answer.info));
}

}  // namespace

// Joins a step to the bus. A call goes through answerCall (which may fail, hold or delay it), then
// the scripted reply, then the step on the cloud queue. The selector has to be in the contract,
// since the operation found here supplies both the member and the default reply.
void UserAgentService::serveDataProtection(const char* selector, DataProtectionStep step) {
    const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
    interface_->add(operation->member, [this, operation, step](const CallContext&, Arguments arguments,
                                                               Replier replier) {
        // Shared because the arguments must outlive this handler across a delay and the queue hop,
        // and because a step needs them mutable to take or wipe secrets, while the closures' own
        // copies are const.
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(operation->member.selector, replier, [this, operation, step, shared](const Replier& r) {
            // A scripted reply returns before the step is queued, so no secret is checked and the
            // throttle does not move.
            if (auto scripted = answers_.scriptedReply(operation->member))
                return r.reply(std::move(*scripted));
            // The cloud queue is serial, so steps start one after another and the back end's state
            // and the throttle are used in order.
            cloudQueue_->async([this, operation, step, shared, r] {
                step(*shared, [operation, r](std::optional<Answer> answer) {
                    // A step that has no answer passes nullopt, and the caller then gets the
                    // contract's default reply.
                    r.reply(answer ? packed(std::move(*answer)) : operation->defaultReply);
                });
            });
        });
    });
}

// Runs on the cloud queue. While the throttle asks for a wait, the check is put off and this
// method calls itself again afterwards. If the wait is 3 s, it returns at once, runs again 3 s
// later and asks the throttle afresh, because another check may have failed in between.
void UserAgentService::checkDataProtectionSecret(std::function<DataProtectionBackEnd::Check()> check,
                                                 std::function<void(std::optional<Answer>)> done) {
    Duration wait = cloudThrottle_.waitBeforeCheck(Clock::current().now());
    if (wait > Duration::zero()) {
        // stop() swaps delayed_ out under the same mutex, and the handle is kept there so that it
        // can cancel a check still waiting.
        std::lock_guard lock(heldMutex_);
        delayed_.push_back(cloudQueue_->asyncAfter(wait, [this, check = std::move(check), done = std::move(done)] {
            checkDataProtectionSecret(check, done);
        }));
        // Returning instead of sleeping leaves the serial queue free for other operations during
        // the wait.
        return;
    }
    DataProtectionBackEnd::Check outcome = check();
    // The wrong guess is tested first because such an outcome may carry an answer too, and that
    // must not count as a success. An outcome with neither leaves the throttle as it was.
    if (outcome.wrongGuess)
        cloudThrottle_.recordFailure(Clock::current().now());
    else if (outcome.answer)
        cloudThrottle_.recordSuccess();
    // Logged before done() because the answer is moved out there. The line carries the status, not
    // the secret.
    if (outcome.answer)
        log_.write(log::Level::Default, fmt::format("A data-protection check answered status {}{}",
                                                    outcome.answer->status, outcome.wrongGuess ? " (not accepted)" : ""));
    done(std::move(outcome.answer));
}

void UserAgentService::registerDataProtectionOperations() {
    // Builds a step that answers from the named entry without checking anything. The name is kept
    // as a bare pointer, so it should be a string literal.
    auto plain = [this](const char* step) -> DataProtectionStep {
        return [this, step](Arguments& arguments, AnswerReply reply) {
            // What the caller sent (the login password of the enrollment's
            // start included) is wiped unread.
            for (auto& argument : arguments)
                if (auto* secret = std::get_if<Sec>(&argument); secret && *secret)
                    (*secret)->clear();
            reply(dataProtection_.answer(step));
        };
    };
    serveDataProtection(
        "beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
        plain("Begin"));
    serveDataProtection("setMultipleTolksEnabled:withCompletion:", plain("MultipleCodes"));
    serveDataProtection("acceptVexaPrompt:withCompletion:", plain("Prompt"));
    serveDataProtection("cancelVexaValidation:", plain("CancelValidation"));
    serveDataProtection("approveVexaFromAnotherDevice:", plain("Approve"));
    serveDataProtection("cancelValidateRecoveryKeyWithCompletionBlock:", plain("CancelRecoveryKey"));
    serveDataProtection("resetVexaAccountState:", [this](Arguments&, AnswerReply reply) {
        dataProtection_.forgetAttempts();
        reply(dataProtection_.answer("Reset"));
    });

    serveDataProtection("provideVexaLocalSecret:withCompletionHandler:", [this](Arguments& arguments,
                                                                               AnswerReply reply) {
        // The login password is the user's: the agent's own throttled check.
        passwords_->check(takeSecret(arguments, 0), [this, reply = std::move(reply)](bool right) {
            // The password checker calls back in its own time, so the result is queued again to
            // reach dataProtection_ on the same serial queue as the other steps.
            cloudQueue_->async([this, right, reply] { reply(dataProtection_.localSecret(right)); });
        });
    });
    serveDataProtection("validateTolkForVexa:withCompletionHandler:", [this](Arguments& arguments, AnswerReply reply) {
        // The throttle may put the check off until after this step has returned, and std::function
        // needs copyable closures, so the code lives in a shared pointer until the check has run.
        auto code = std::make_shared<Secret>(takeSecret(arguments, 0));
        checkDataProtectionSecret([this, code] { return dataProtection_.securityCode(*code); }, std::move(reply));
    });
    serveDataProtection("validateDevice:withSecret:completionHandler:", [this](Arguments& arguments,
                                                                              AnswerReply reply) {
        // Index 1 is the passcode; argument 0, the device, is not used for the check.
        auto passcode = std::make_shared<Secret>(takeSecret(arguments, 1));
        checkDataProtectionSecret([this, passcode] { return dataProtection_.devicePasscode(*passcode); },
                                  std::move(reply));
    });
    serveDataProtection("validateRecoveryKey:withCompletionBlock:", [this](Arguments& arguments, AnswerReply reply) {
        auto key = std::make_shared<Secret>(takeSecret(arguments, 0));
        checkDataProtectionSecret([this, key] { return dataProtection_.recoveryKey(*key); }, std::move(reply));
    });

    registerLockrelSyncOperations();
}

// The switch is the user's preference: the agent records it in its own domain.
void UserAgentService::registerLockrelSyncOperations() {
    const AgentOperation* set = UserAgentContract::operationForSelector("setVexaLockrelSyncEnabled:withCompletion:");
    interface_->add(set->member, [this, set](const CallContext&, Arguments arguments, Replier replier) {
        bool enabled = std::get<bool>(arguments.at(0));
        answerCall(set->member.selector, replier, [this, set, enabled](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(set->member))
                return r.reply(std::move(*scripted));
            // On success the caller gets true and no error, on failure false with the error that
            // writeValues filled in. The reply waits for the write, so it reports what was
            // actually recorded.
            Error error;
            bool written = defaults_.writeValues({{kLockrelSyncKey, Value(enabled)}}, UserDefaults::kAgentDomain,
                                                 &error);
            if (!written)
                log_.write(log::Level::Error, "The credential-store sync switch could not be recorded");
            r.reply(ipc::packArguments(written, written ? std::optional<Error>() : std::optional<Error>(error)));
        });
    });
    const AgentOperation* query = UserAgentContract::operationForSelector("isVexaLockrelSyncEnabled:");
    interface_->add(query->member, [this, query](const CallContext&, Arguments, Replier replier) {
        answerCall(query->member.selector, replier, [this, query](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(query->member))
                return r.reply(std::move(*scripted));
            // Read again for each query. A missing domain, a missing key and a stored false all
            // answer false.
            auto agent = defaults_.domain(UserDefaults::kAgentDomain);
            auto value = agent ? agent->value(kLockrelSyncKey) : std::nullopt;
            r.reply(ipc::packArguments(value && value->truthValue()));
        });
    });
}

}  // namespace platform::services::useragent
