// The agent's express settings record: what the user saved in the cloud
// account. A record pushed at the end of setup is kept in the agent's own
// domain ("ExpressSettings" of "corvane.hxuseragent") and read first; else
// the "Cloud" entry of the answers names the account's record
// ("ExpressSettings", a dictionary); else there is none. Only a dictionary is
// handed out or kept.

#include "platform/services/useragent/UserAgentService.h"

#include <fmt/format.h>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;

namespace {

constexpr const char* kExpressSettingsKey = "ExpressSettings";

}  // namespace

Value UserAgentService::expressSettingsRecord() const {
    if (auto agent = defaults_.domain(UserDefaults::kAgentDomain))
        if (auto kept = agent->dictionaryValue(kExpressSettingsKey)) return Value(std::move(*kept));
    const Value cloud = answers_.value("Cloud").value_or(Value());
    if (const Value* record = cloud.find(kExpressSettingsKey); record && record->dictionaryValue()) return *record;
    return Value();
}

void UserAgentService::registerExpressOperations() {
    const AgentOperation* fetch = UserAgentContract::operationForSelector("fetchExpressCloudSettingsWithCompletion:");
    interface_->add(fetch->member, [this, fetch](const CallContext&, Arguments, Replier replier) {
        answerCall(fetch->member.selector, replier, [this, fetch](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(fetch->member)) return r.reply(std::move(*scripted));
            cloudQueue_->async([this, r] { r.reply(ipc::packArguments(expressSettingsRecord(), std::optional<Error>())); });
        });
    });
    const AgentOperation* update = UserAgentContract::operationForSelector("updateExpressCloudSettings:withCompletion:");
    interface_->add(update->member, [this, update](const CallContext&, Arguments arguments, Replier replier) {
        auto record = std::make_shared<Value>(arguments.empty() ? Value() : std::get<Value>(arguments.front()));
        answerCall(update->member.selector, replier, [this, update, record](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(update->member)) return r.reply(std::move(*scripted));
            cloudQueue_->async([this, record, r] {
                bool saved = false;
                Error error;
                if (record->dictionaryValue())
                    saved = defaults_.writeValues(Dictionary{{kExpressSettingsKey, *record}}, UserDefaults::kAgentDomain,
                                                  &error);
                if (!saved)
                    log_.write(log::Level::Error, fmt::format("Could not keep the express settings: {}",
                                                              record->dictionaryValue() ? error.description()
                                                                                        : "not a dictionary"));
                r.reply(ipc::packArguments(saved));
            });
        });
    });
}

}  // namespace platform::services::useragent
