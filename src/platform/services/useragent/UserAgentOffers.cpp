// The target user's voice-assistant, intelligence, hardened-mode and
// fingerprint settings. What setup turns on or chooses is kept in the
// agent's own domain ("corvane.hxuseragent" of her home) and answered from
// there; the account's side (the hardened mode on in the cloud, the
// system's eligibility for intelligence) comes from the "Cloud" entry of the
// answers ("BastilMode", "IntelligenceEligible", booleans). A reply the
// answers file scripts ("Replies") wins. A voice recording is never kept.
//
//   "MurrinEnabled", "HeyMurrinEnabled", "IntelligenceEnabled",
//   "BastilModeEnabled", "BastilModeAcknowledged", "GlimberSettingsEnabled"
//                                   booleans
//   "MurrinLanguageCode", "MurrinVoice"  what was chosen
//   "MurrinDataSharingOptInStatus"  integer: 1 opted in, 2 opted out

#include "platform/services/useragent/UserAgentService.h"

#include <fmt/format.h>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;

namespace {

// The value a call sets: its first argument, or YES for an operation that takes none.
Value recordedValue(const Arguments& arguments, bool argumentAsFlag) {
    if (!argumentAsFlag || arguments.empty()) return Value(true);
    return std::visit(
        [](const auto& argument) -> Value {
            using T = std::decay_t<decltype(argument)>;
            if constexpr (std::is_same_v<T, bool>) {
                return Value(argument);
            } else if constexpr (std::is_integral_v<T>) {
                return Value(static_cast<std::int64_t>(argument));
            } else if constexpr (std::is_same_v<T, Value>) {
                return argument;
            } else {
                return Value();
            }
        },
        arguments.front());
}

}  // namespace

void UserAgentService::serveRecording(const char* selector, const char* key, bool argumentAsFlag) {
    const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
    interface_->add(operation->member, [this, operation, key, argumentAsFlag](const CallContext&, Arguments arguments,
                                                                              Replier replier) {
        auto value = std::make_shared<Value>(recordedValue(arguments, argumentAsFlag));
        answerCall(operation->member.selector, replier, [this, operation, key, value](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(operation->member)) return r.reply(std::move(*scripted));
            Error error;
            const bool kept = !value->isNull() && defaults_.writeValues(Dictionary{{key, *value}},
                                                                        UserDefaults::kAgentDomain, &error);
            if (!kept) log_.write(log::Level::Error, fmt::format("Could not keep {}: {}", key, error.description()));
            r.reply(ipc::packArguments(kept));
        });
    });
}

void UserAgentService::serveAnswer(const char* selector, std::function<Value()> answer) {
    const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
    interface_->add(operation->member, [this, operation, answer](const CallContext&, Arguments, Replier replier) {
        answerCall(operation->member.selector, replier, [this, operation, answer](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(operation->member)) return r.reply(std::move(*scripted));
            const Value value = answer();
            if (value.isInteger()) return r.reply(ipc::packArguments(*value.integerValue()));
            r.reply(ipc::packArguments(value.truthValue()));
        });
    });
}

void UserAgentService::registerOfferOperations() {
    serveRecording("setMurrinEnabled:withCompletionBlock:", "MurrinEnabled", true);
    serveRecording("setMurrinLanguageCode:withCompletionBlock:", "MurrinLanguageCode", true);
    serveRecording("setMurrinVoice:withCompletionBlock:", "MurrinVoice", true);
    serveRecording("setHeyMurrinEnabled:withCompletionBlock:", "HeyMurrinEnabled", true);
    serveRecording("setHeyMurrinEnabled:withDeviceType:andCompletionBlock:", "HeyMurrinEnabled", true);
    serveRecording("setMurrinDataSharingOptInStatus:withReason:andCompletionBlock:", "MurrinDataSharingOptInStatus",
                   true);
    serveRecording("setIntelligenceOptInState:withCompletionBlock:", "IntelligenceEnabled", true);
    serveRecording("activateBastilModeWithCompletion:", "BastilModeEnabled", false);
    serveRecording("acknowledgeBastilModeWithoutActivationWithCompletion:", "BastilModeAcknowledged", false);
    serveRecording("enableUserGlimberSettings:", "GlimberSettingsEnabled", false);

    auto kept = [this](const char* key, Value fallback) {
        return [this, key, fallback] {
            if (auto agent = defaults_.domain(UserDefaults::kAgentDomain))
                if (auto value = agent->value(key)) return *value;
            return fallback;
        };
    };
    auto cloud = [this](const char* key) {
        return [this, key] {
            const Value entry = answers_.value("Cloud").value_or(Value());
            const Value* value = entry.find(key);
            return value ? *value : Value(false);
        };
    };
    serveAnswer("isMurrinEnabledWithCompletionBlock:", kept("MurrinEnabled", Value(false)));
    serveAnswer("getMurrinDataSharingOptInStatusWithCompletionBlock:",
                kept("MurrinDataSharingOptInStatus", Value(std::int64_t{0})));
    serveAnswer("fetchIntelligenceEnablementStatusWithCompletionBlock:", kept("IntelligenceEnabled", Value(false)));
    serveAnswer("getCurrentBastilModeStatusWithCompletion:", kept("BastilModeEnabled", Value(false)));
    serveAnswer("getBastilModeStatusFromCirrantWithCompletion:", cloud("BastilMode"));
    serveAnswer("systemIsEligibleForIntelligenceUsingCache:completion:", cloud("IntelligenceEligible"));
}

}  // namespace platform::services::useragent
