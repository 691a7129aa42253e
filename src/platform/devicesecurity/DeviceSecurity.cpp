/*
 * Each answer comes from a property list of facts that is read again on every call, so an edit to
 * the file shows at the next question. The two functions with a completion do their reading on the
 * global queue, while the rest read on the caller's thread. Clearing accounts and writing the boot
 * record first ask a fact whether to fail, and only then add an entry to the action log.
 */
#include "platform/devicesecurity/DeviceSecurity.h"

#include "platform/actions/ActionLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::devicesecurity {
namespace {

// A file that cannot be read, an absent key and an entry that is not a boolean all end in the
// fallback. With no "ActivationSupported" entry, for example, activationSupported() answers true.
bool fact(std::string_view key, bool fallback) {
    auto value = fs::readPropertyListFile(DeviceSecurity::factsPath(),
                                          {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!value) return fallback;
    const Value* entry = value->find(key);
    return entry ? entry->boolValue().value_or(fallback) : fallback;
}

Error makeError(std::int64_t code, const char* text) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, text);
    return Error(DeviceSecurity::kErrorDomain, code, Value(std::move(info)));
}

}  // namespace

std::filesystem::path DeviceSecurity::factsPath() {
    return fs::underRoot("/var/lib/arvenel/services/devicesecurity.plist");
}

bool DeviceSecurity::activationSupported() { return fact("ActivationSupported", true); }

void DeviceSecurity::clearDeviceLocatorAccounts(std::function<void(std::optional<Error>)> completion) {
    DispatchQueue::global()->async([completion = std::move(completion)] {
        std::optional<Error> error;
        if (fact("ClearLocatorAccountsFails", false))
            error = makeError(ClearAccountsFailed, "The device-locating service could not clear its accounts.");
        else
            actions::ActionLog::record("clearDeviceLocatorAccounts");
        // An empty completion is allowed; the work above has been done either way.
        if (completion) completion(std::move(error));
    });
}

std::optional<Error> DeviceSecurity::writeEraseTemplateBootRecord() {
    if (fact("EraseBootRecordFails", false))
        return makeError(BootRecordFailed, "The erase assistant's boot record could not be written.");
    Dictionary details;
    details.emplace("obliterationOptions", Value(0));
    details.emplace("managed", Value(false));
    // The log entry is the only effect here, so failing to record it counts as failing to write
    // the boot record.
    if (!actions::ActionLog::record("writeEraseTemplateBootRecord", details))
        return makeError(BootRecordFailed, "The erase assistant's boot record could not be recorded.");
    return std::nullopt;
}

void DeviceSecurity::secureElementAvailability(std::function<void(bool available, bool pending)> completion) {
    DispatchQueue::global()->async([completion = std::move(completion)] {
        bool available = fact("SecureElementAvailable", true);
        bool pending = fact("SecureElementPending", false);
        if (completion) completion(available, pending);
    });
}

void DeviceSecurity::requestNearFieldRegistrationInfo() {}

}  // namespace platform::devicesecurity
