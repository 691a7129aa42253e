#include "platform/services/migration/MigrationTransferHooks.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"

namespace platform::services::migration {

using namespace platform::migration;

namespace {

std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

bool flagAt(const Value& value, std::string_view key, bool fallback = false) {
    const Value* found = value.find(key);
    return found ? found->truthValue() : fallback;
}

}  // namespace

MigrationTransferHooks MigrationTransferHooks::from(const Value& hooks) {
    MigrationTransferHooks out;
    if (!hooks.dictionaryValue()) return out;
    if (const Value* files = hooks.find("SourceDisappearsAfterFiles")) out.sourceDisappearsAfterFiles = wholeNumber(*files);
    out.sourceReturns = flagAt(hooks, "SourceReturns", true);
    out.accessPointName = textAt(hooks, "AccessPointName");
    if (const Value* password = hooks.find("AccessPointPassword"); password && password->stringValue())
        out.accessPointPassword = Secret(*password->stringValue());
    out.manualAccessPoint = flagAt(hooks, "ManualAccessPoint");
    if (const Value* connections = hooks.find("Connections"); connections && connections->dictionaryValue())
        out.connections = *connections;
    out.recommendation = textAt(hooks, "FasterInterfaceRecommendation");
    if (const Value* files = hooks.find("StallAfterFiles")) out.stallAfterFiles = wholeNumber(*files);
    out.outOfSpace = flagAt(hooks, "OutOfSpace");
    out.diskEncryptionWarning = flagAt(hooks, "DiskEncryptionWarning");
    return out;
}

void MigrationTransferHooks::started(const Send& send) const {
    if (!accessPointName.empty()) {
        send(Value::dictionary({{"Event", kEventWirelessSwitch}, {"Attempting", true}, {"Manual", manualAccessPoint}}));
        send(Value::dictionary({{"Event", kEventAccessPointCreated}, {"Name", accessPointName}}));
    }
    if (!connections.isNull() || !recommendation.empty())
        send(Value::dictionary(
            {{"Event", kEventConnections}, {"Connections", connections}, {"Recommendation", recommendation}}));
}

bool MigrationTransferHooks::fileCopied(std::int64_t files, const Send& send) const {
    if (!sourceDisappearsAfterFiles || files != *sourceDisappearsAfterFiles) return true;
    send(Value::dictionary({{"Event", kEventSourceMissing}, {"Missing", true}}));
    if (!sourceReturns) return false;
    send(Value::dictionary({{"Event", kEventSourceMissing}, {"Missing", false}}));
    return true;
}

Value MigrationTransferHooks::codedFindings() const {
    Array findings;
    if (outOfSpace)
        findings.push_back(Value::dictionary({{"Code", std::int64_t{kFindingOutOfSpace}},
                                              {"Text", "This computer ran out of space."}}));
    if (diskEncryptionWarning)
        findings.push_back(Value::dictionary({{"Code", std::int64_t{kFindingDiskEncryption}},
                                              {"Text", "Disk encryption should be turned on again."}}));
    return Value(std::move(findings));
}

}  // namespace platform::services::migration
