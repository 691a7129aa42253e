/*
 * Serves the location switch on the bus. The bus handler hands the caller's uid and the raw value
 * to setLocationServicesEnabled, which checks the right to switch, then the value, then whether
 * changes are refused, and only then writes. It returns a state or an error, which the handler
 * turns into a reply or a failure, so the operation can also be called without a bus.
 */
#include "platform/services/platformd/LocationInterface.h"

#include "platform/location/LocationBusNames.h"
#include "platform/location/LocationServicesFile.h"
#include "platform/services/trampoline/SessionTarget.h"

#include <fmt/format.h>

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::location::LocationServicesFile;

LocationInterface::LocationInterface() : LocationInterface(Options{}) {}

LocationInterface::LocationInterface(Options options)
    : options_(std::move(options)),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(location::kLocationInterfaceName)) {
    interface_->on(location::kSetLocationServicesEnabledSelector, In<Value>{}, Out<bool>{},
                   [this](const CallContext& caller, Value enabled, Reply<bool> reply) {
                       // One half of the outcome is set: an error in `second`, or else a state in
                       // `first`. That is why `first` is dereferenced only once `second` is known
                       // to be empty.
                       auto outcome = setLocationServicesEnabled(caller.uid, enabled);
                       if (outcome.second)
                           reply.fail(outcome.second->first, outcome.second->second);
                       else
                           reply(*outcome.first);
                   });
}

bool LocationInterface::mayCall(uid_t uid, const std::string&) const {
    // A per-user run asks as its own user; whether that user may switch the
    // setting is decided by the operation, which knows the session.
    return uid != CallContext::kUnknownUid;
}

// The session's target is looked up at the time of the call, and just for a uid that
// PlatformCallers does not accept. Without a target the answer is false.
bool LocationInterface::trustedOrSessionTarget(uid_t uid) {
    if (uid == CallContext::kUnknownUid) return false;
    if (PlatformCallers::isTrusted(uid)) return true;
    auto target = trampoline::SessionTarget::targetUID();
    return target && *target == uid;
}

LocationInterface::Outcome LocationInterface::setLocationServicesEnabled(uid_t caller, const Value& enabled) const {
    // A maySwitch that is set replaces the default rule entirely. The unknown uid is tested
    // separately below, so it is refused even when maySwitch answers true for it.
    const bool allowed = options_.maySwitch ? options_.maySwitch(caller) : trustedOrSessionTarget(caller);
    if (!allowed || caller == CallContext::kUnknownUid) {
        log_.write(platform::log::Level::Error, fmt::format("Refusing a location switch from uid {}", caller));
        return {std::nullopt, std::pair<std::string, std::string>{location::kLocationNotAllowedError,
                                                                   "Caller not allowed"}};
    }
    // Read after the access check, so a caller without the right learns nothing about its value:
    // it gets the not-allowed error even for a text or a number.
    auto wanted = enabled.boolValue();
    if (!wanted) {
        log_.write(platform::log::Level::Error, fmt::format("Refusing a location value that is not a boolean, from uid {}", caller));
        return {std::nullopt, std::pair<std::string, std::string>{location::kLocationInvalidValueError,
                                                                   "The value is not a boolean"}};
    }
    // Refused changes are not an error. The reply is the stored state, which may differ from the
    // wanted one: asking for true while the setting is off answers false. Callers should go by the
    // reply, not by its mere success.
    if (LocationServicesFile::refusesChanges()) {
        log_.write(platform::log::Level::Default, "Location services keep their state: changes are refused");
        return {LocationServicesFile::enabled(), std::nullopt};
    }
    Error error;
    // The detailed reason goes to the log; the caller gets a general text.
    if (!LocationServicesFile::setEnabled(*wanted, &error)) {
        log_.write(platform::log::Level::Error, fmt::format("Could not write the location setting: {}", error.description()));
        return {std::nullopt, std::pair<std::string, std::string>{location::kLocationWriteFailedError,
                                                                   "The location setting could not be written"}};
    }
    log_.write(platform::log::Level::Default,
               fmt::format("Location services {} by uid {}", *wanted ? "enabled" : "disabled", caller));
    // Reached only after a successful write, so the wanted value is the state now stored.
    return {*wanted, std::nullopt};
}

}  // namespace platform::services::platformd
