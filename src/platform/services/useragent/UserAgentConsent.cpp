// The agent's usage-limits and cloud analytics answers. Each operation
// answers its "Replies" entry when the file scripts one; otherwise it answers
// from the "Cloud" entry of the answers file:
//
//   "Cloud": {
//     "Tempra":    {"RestrictionPasscodeSet": bool, "Enabled": bool},
//     "Analytics": {"PreviouslySet": bool, "Enabled": bool},
//     "ChildAccount": bool
//   }
//
// and from what the agent recorded in prefs(corvane.hxuseragent): the cloud
// analytics switch as "CirrantAnalyticsEnabled" (once recorded, it is also
// the answer of the two analytics questions: enabled, and set before).

#include "platform/services/useragent/UserAgentService.h"

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::Replier;

namespace {

constexpr const char* kAnalyticsRecord = "CirrantAnalyticsEnabled";

bool cloudFlag(const Value& cloud, std::initializer_list<std::string_view> keys) {
    const Value* level = &cloud;
    for (std::string_view key : keys) {
        level = level->find(key);
        if (!level) return false;
    }
    return level->truthValue();
}

}  // namespace

void UserAgentService::registerConsentOperations() {
    auto cloud = [this] { return answers_.value("Cloud").value_or(Value()); };
    serveRecorded("tempraRestrictionPasscodeSet:", [cloud](Arguments&, const Replier& r) {
        r.reply(ipc::packArguments(cloudFlag(cloud(), {"Tempra", "RestrictionPasscodeSet"})));
    });
    serveRecorded("tempraAlreadyEnabled:", [cloud](Arguments&, const Replier& r) {
        r.reply(ipc::packArguments(cloudFlag(cloud(), {"Tempra", "Enabled"})));
    });
    serveRecorded("cirrantAccountIsChildAccount:", [cloud](Arguments&, const Replier& r) {
        r.reply(ipc::packArguments(cloudFlag(cloud(), {"ChildAccount"})));
    });
    serveRecorded("cirrantAnalyticsEnabledWithCompletionBlock:", [this, cloud](Arguments&, const Replier& r) {
        if (auto recorded = agentRecord(kAnalyticsRecord)) return r.reply(ipc::packArguments(recorded->truthValue()));
        r.reply(ipc::packArguments(cloudFlag(cloud(), {"Analytics", "Enabled"})));
    });
    serveRecorded("cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock:", [this, cloud](Arguments&, const Replier& r) {
        if (agentRecord(kAnalyticsRecord)) return r.reply(ipc::packArguments(true));
        r.reply(ipc::packArguments(cloudFlag(cloud(), {"Analytics", "PreviouslySet"})));
    });
    serveRecorded("setCirrantAnalyticsEnabled:withCompletionBlock:", [this](Arguments& arguments, const Replier& r) {
        const bool enabled = std::get<bool>(arguments.at(0));
        const bool written = defaults_.writeValues({{kAnalyticsRecord, Value(enabled)}}, UserDefaults::kAgentDomain, nullptr);
        if (!written) log_.write(log::Level::Error, "The cloud analytics switch could not be recorded");
        r.reply(ipc::packArguments(written));
    });
}

}  // namespace platform::services::useragent
