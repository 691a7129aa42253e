// The agent's store and storage back end: whether the application store is
// to open at the end of setup and with which message, the store's launch
// (recorded, never done), the account's cloud services and their switches,
// and the account's storage with its upgrade plans. Each agent operation
// answers its "Replies" entry when the file scripts one; otherwise it answers
// from the "Cloud" entry and from what the agent recorded before in
// prefs(corvane.hxuseragent).

#include "platform/actions/ActionLog.h"
#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/services/useragent/UserAgentService.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::Replier;

namespace {

// What the agent records in prefs(corvane.hxuseragent).
constexpr const char* kServicesRecord = "CirrantServices";
// A dictionary from service name to boolean, rewritten as a whole whenever one switch changes.
constexpr const char* kDriveRecord = "CirrantDriveEnabled";
// A number of bytes that each recorded purchase replaces with its plan's size; storageUsage weighs
// it against the entry's own quota.
constexpr const char* kQuotaRecord = "CirrantStorageQuota";
constexpr const char* kPurchasesRecord = "CirrantStoragePurchases";

// Walks nested dictionaries one key at a time and gives null at the first missing one. The result
// points into root, which is why callers keep the entry in a local for as long as they use it.
const Value* path(const Value& root, std::initializer_list<std::string_view> keys) {
    const Value* level = &root;
    for (std::string_view key : keys) {
        level = level->find(key);
        if (!level)
            return nullptr;
    }
    return level;
}

// An argument that holds no string becomes an empty one, so handlers need no separate check. The
// argument itself must be a Value, since std::get throws for another alternative.
std::string textArgument(const Arguments& arguments, std::size_t index) {
    const Value& value = std::get<Value>(arguments.at(index));
    return value.stringValue() ? *value.stringValue() : std::string();
}

// Missing, non-integer and negative numbers all count as 0, so a size of -5 reads as 0 and cannot
// add to the free space when it is subtracted.
std::int64_t nonNegative(const Value* value) {
    return value ? std::max<std::int64_t>(0, value->integerValue().value_or(0)) : 0;
}

Error storeError(std::int64_t code, const char* description) {
    return Error(kCloudStorageErrorDomain, code,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

}  // namespace

// Gives nothing both when the domain is refused and when the key was not recorded; callers then
// fall back to the entry.
std::optional<Value> UserAgentService::agentRecord(std::string_view key) const {
    auto agent = defaults_.domain(UserDefaults::kAgentDomain);
    return agent ? agent->value(key) : std::nullopt;
}

// Registers a handler that runs only when no reply is scripted, so a scripted operation records
// nothing. The selector must be one the contract knows, because its operation is used without a
// null check. The handler holds this, so the service has to outlive the registration.
void UserAgentService::serveRecorded(const char* selector, std::function<void(Arguments&, const Replier&)> answer) {
    const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
    interface_->add(operation->member, [this, operation, answer = std::move(answer)](
                                           const CallContext&, Arguments arguments, Replier replier) {
        // Shared ownership keeps the arguments alive for as long as the callback exists, and lets
        // the callback, whose own captures are const, hand them on as mutable.
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(operation->member.selector, replier, [this, operation, answer, shared](const Replier& r) {
            if (auto scripted = answers_.scriptedReply(operation->member))
                return r.reply(std::move(*scripted));
            answer(*shared, r);
        });
    });
}

void UserAgentService::registerStoreOperations() {
    // Looked up at each call rather than once at registration; a missing entry becomes an empty
    // Value, in which the lookups below find nothing.
    auto cloud = [this] { return answers_.value("Cloud").value_or(Value()); };

    serveRecorded("determineWareportLaunchRequirementsWithCompletion:", [cloud](Arguments&, const Replier& r) {
        const Value entry = cloud();
        // Without this key the answer is false, so the store does not open.
        const Value* launch = path(entry, {"Store", "LaunchRequired"});
        r.reply(ipc::packArguments(launch && launch->truthValue()));
    });
    serveRecorded("wareportMessageWithCompletion:", [cloud](Arguments&, const Replier& r) {
        const Value entry = cloud();
        const Value* message = path(entry, {"Store", "Message"});
        // Only a string is passed on; anything else is answered with an empty Value.
        r.reply(ipc::packArguments(message && message->stringValue() ? *message : Value()));
    });
    // The store is not there: its launch is recorded. A scripted error is a
    // launch that failed, so nothing is recorded for it.
    const AgentOperation* launch = UserAgentContract::operationForSelector("launchWareportWithCompletion:");
    // Registered directly instead of through serveRecorded, because here a scripted reply without
    // an error must still be recorded.
    interface_->add(launch->member, [this, launch](const CallContext&, Arguments, Replier replier) {
        answerCall(launch->member.selector, replier, [this, launch](const Replier& r) {
            Arguments reply = scriptedOrDefault(*launch);
            // A reference into the reply, so it has to be read before the reply is moved out
            // below.
            const auto& error = std::get<std::optional<Error>>(reply.at(0));
            // A failed recording is only logged; the caller still gets the reply as it stands.
            if (!error && !actions::ActionLog::record("launchWareport"))
                log_.write(log::Level::Error, "The store's launch could not be recorded");
            r.reply(std::move(reply));
        });
    });

    serveRecorded("cirrantServiceIsEnabled:withCompletionBlock:", [this, cloud](Arguments& arguments, const Replier& r) {
        const std::string service = textArgument(arguments, 0);
        // A switch the agent recorded wins over the entry, even when it is off: with false
        // recorded and Enabled true in the entry, the answer is false.
        if (auto recorded = agentRecord(kServicesRecord); recorded && recorded->find(service))
            return r.reply(ipc::packArguments(recorded->find(service)->truthValue()));
        const Value entry = cloud();
        const Value* enabled = path(entry, {"Services", service, "Enabled"});
        r.reply(ipc::packArguments(enabled && enabled->truthValue()));
    });
    serveRecorded("cirrantServiceCanBeEnabled:withCompletionBlock:", [cloud](Arguments& arguments, const Replier& r) {
        const Value entry = cloud();
        // The temporary service name lives until the end of this statement, and the result points
        // into the entry, not into the name.
        const Value* possible = path(entry, {"Services", textArgument(arguments, 0), "CanBeEnabled"});
        r.reply(ipc::packArguments(possible && possible->truthValue()));
    });
    serveRecorded("cirrantSetServiceEnabled:enabled:withCompletionHandler:", [this](Arguments& arguments,
                                                                                    const Replier& r) {
        const std::string service = textArgument(arguments, 0);
        const bool enabled = std::get<bool>(arguments.at(1));
        // Starts from the recorded switches because the write replaces the whole dictionary. With
        // {A: true} recorded, turning B off writes {A: true, B: false}; without the copy A would
        // be lost.
        Dictionary services;
        if (auto recorded = agentRecord(kServicesRecord); recorded && recorded->dictionaryValue())
            services = *recorded->dictionaryValue();
        services[service] = Value(enabled);
        // The service name is a key inside the record, and writeValues checks just the top-level
        // keys, so it is checked here first. A bad name stops before the write and is answered
        // with false.
        const bool written = UserDefaults::isValidKey(service) &&
                             defaults_.writeValues({{kServicesRecord, Value(std::move(services))}},
                                                   UserDefaults::kAgentDomain, nullptr);
        if (!written)
            log_.write(log::Level::Error, "A cloud service switch could not be recorded");
        r.reply(ipc::packArguments(written));
    });
    serveRecorded("enableCirrantDriveWithUsername:withCompletionHandler:", [this](Arguments&, const Replier& r) {
        // The reply is the result of the write, so the caller hears of success only once the
        // switch is recorded.
        const bool written =
            defaults_.writeValues({{kDriveRecord, Value(true)}}, UserDefaults::kAgentDomain, nullptr);
        if (!written)
            log_.write(log::Level::Error, "The cloud drive's switch could not be recorded");
        r.reply(ipc::packArguments(written));
    });
    serveRecorded("getCirrantStorageBasedServicesInfo:", [this, cloud](Arguments&, const Replier& r) {
        const Value entry = cloud();
        // Anything but an array is answered as an empty list, and the usage follows as the second
        // value either way.
        const Value* services = path(entry, {"Storage", "Services"});
        r.reply(ipc::packArguments(services && services->arrayValue() ? *services : Value::array(),
                                   storageUsage(entry)));
    });

    // The storage-upgrade sheet's back end, on the cloud interface.
    serveCloud(kCloudStoragePlansSelector, [cloud](Arguments&, const Replier& r) {
        const Value entry = cloud();
        const Value* plans = path(entry, {"Storage", "Plans"});
        r.reply(ipc::packArguments(plans && plans->arrayValue() ? *plans : Value::array()));
    });
    serveCloud(kCloudPurchaseStorageSelector, [this, cloud](Arguments& arguments, const Replier& r) {
        // No refusal means the purchase was recorded: the reply is then true with no error,
        // otherwise false with the error.
        std::optional<Error> refusal = purchaseStorage(cloud(), textArgument(arguments, 0), textArgument(arguments, 1));
        r.reply(ipc::packArguments(!refusal, std::move(refusal)));
    });
}

// The usage the storage offer reads: the space still free under the quota,
// which a purchase raises.
Value UserAgentService::storageUsage(const Value& cloudEntry) const {
    // Without a storage section the usage is empty, even if an earlier purchase recorded a quota.
    const Value* storage = cloudEntry.find("Storage");
    if (!storage)
        return Value::dictionary();
    std::int64_t quota = nonNegative(storage->find("QuotaBytes"));
    // The larger quota counts, so a recorded plan cannot shrink what the entry grants. With 5 in
    // the entry and 50 recorded the quota is 50, and 4 used leaves 46 free.
    if (auto raised = agentRecord(kQuotaRecord))
        quota = std::max(quota, nonNegative(&*raised));
    const std::int64_t used = nonNegative(storage->find("UsedBytes"));
    // Usage above the quota shows as 0 free rather than a negative number: quota 10 with 12 used
    // gives 0.
    Dictionary usage{{"KHXTotalAvailableCloudStorage", Value(std::max<std::int64_t>(0, quota - used))}};
    // Left out when the entry does not say, so a reader can tell "not stated" from false.
    if (const Value* maxTier = storage->find("IsMaxTier"))
        usage.emplace("kHXIsMaxTier", Value(maxTier->truthValue()));
    return Value(std::move(usage));
}

// A plan of the entry bought for a signed-in account becomes the account's
// quota; nothing (an error) for an unknown plan or account.
std::optional<Error> UserAgentService::purchaseStorage(const Value& cloudEntry, const std::string& planName,
                                                       const std::string& accountName) {
    // The account is checked before the plan, so a request wrong in both gets the account error.
    // Names must match exactly, including case.
    const Array accounts = cloud_.signedInAccounts();
    const bool signedIn = std::any_of(accounts.begin(), accounts.end(), [&](const Value& account) {
        const Value* name = account.find("AccountName");
        return name && name->stringValue() && *name->stringValue() == accountName;
    });
    if (!signedIn)
        return storeError(kCloudStorageNoAccount, "The account is not signed in on this computer.");
    const Value* plans = path(cloudEntry, {"Storage", "Plans"});
    const Value* chosen = nullptr;
    if (const Array* offered = plans ? plans->arrayValue() : nullptr) {
        // The loop runs to the end, so if two plans share a name the later one is chosen.
        for (const Value& plan : *offered) {
            const Value* name = plan.find("Name");
            if (name && name->stringValue() && *name->stringValue() == planName)
                chosen = &plan;
        }
    }
    if (!chosen)
        return storeError(kCloudStorageUnknownPlan, "That storage plan is not offered.");
    // A refusal set in the entry applies only after the account and plan have passed, and before
    // anything is written, so it leaves quota and purchases untouched.
    if (const Value* refusal = path(cloudEntry, {"Storage", "PurchaseError"}); refusal && refusal->stringValue())
        return storeError(kCloudStorageRefused, refusal->stringValue()->c_str());
    // Earlier purchases are kept and the new one goes last; a plan bought twice is listed twice.
    Array purchases;
    if (auto earlier = agentRecord(kPurchasesRecord); earlier && earlier->arrayValue())
        purchases = *earlier->arrayValue();
    purchases.push_back(Value(planName));
    Error error;
    // Quota and purchase list go into one write, so they are handed over together. A plan without
    // a size records 0, which storageUsage passes over in favour of the entry's quota.
    if (!defaults_.writeValues({{kQuotaRecord, Value(nonNegative(chosen->find("Bytes")))},
                                {kPurchasesRecord, Value(std::move(purchases))}},
                               UserDefaults::kAgentDomain, &error)) {
        // The cause goes to the log, while the caller gets a general message.
        log_.write(log::Level::Error, fmt::format("A storage purchase could not be recorded: {}", error.description()));
        return storeError(kCloudStorageRefused, "The purchase could not be completed.");
    }
    log_.write(log::Level::Default, "Raised the cloud account's storage quota after a purchase");
    return std::nullopt;
}

}  // namespace platform::services::useragent
