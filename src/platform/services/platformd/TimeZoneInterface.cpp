/*
 * Serves one bus operation that changes the machine's time zone. The handler registered in the
 * constructor passes the caller's uid and the raw value to setTimeZone, which checks caller, then
 * zone name, then writes through TimeZoneWriter. Its answer is empty on success or an error name
 * and text, which the handler turns into a true reply or a failure.
 */
#include "platform/services/platformd/TimeZoneInterface.h"

#include "platform/timezone/TimeZoneWriter.h"

#include <fmt/format.h>

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;

TimeZoneInterface::TimeZoneInterface() : TimeZoneInterface(Options{}) {}

TimeZoneInterface::TimeZoneInterface(Options options)
    : options_(std::move(options)), interface_(std::make_shared<platform::ipc::ExportedInterface>(kInterfaceName)) {
    interface_->on(timezone::kSetTimeZoneSelector, In<Value>{}, Out<bool>{},
                   [this](const CallContext& caller, Value zone, Reply<bool> reply) {
                       if (auto refusal = setTimeZone(caller.uid, zone))
                           reply.fail(refusal->first, refusal->second);
                       else
                           reply(true);
                   });
}

bool TimeZoneInterface::mayCall(uid_t uid, const std::string& member) const {
    // A non-empty set replaces the default rule rather than adding to it: with {1000}, uid 0 is
    // refused.
    if (options_.allowedUids.empty()) return PlatformInterface::mayCall(uid, member);
    return uid != CallContext::kUnknownUid && options_.allowedUids.count(uid) != 0;
}

std::optional<std::pair<std::string, std::string>> TimeZoneInterface::setTimeZone(uid_t caller,
                                                                                  const Value& zone) const {
    // Checked here so that a direct call to this public method obeys the same rule. The refusal
    // shares kInvalidZoneError with an unknown zone; only the text differs.
    if (!mayCall(caller, timezone::kSetTimeZoneMember))
        return std::pair<std::string, std::string>{kInvalidZoneError, "Caller not allowed"};
    const std::string* name = zone.stringValue();
    // The null test must come first, as a value that is not a string gives no name to look up.
    if (!name || !options_.database.exists(*name)) {
        log_.write(platform::log::Level::Error, fmt::format("Refusing a time zone that does not exist, from uid {}", caller));
        return std::pair<std::string, std::string>{kInvalidZoneError, "No such time zone"};
    }
    Error error;
    if (!timezone::TimeZoneWriter::write(*name, options_.database.zoneFile(*name), &error)) {
        log_.write(platform::log::Level::Error, fmt::format("Could not set the time zone {}: {}", *name, error.description()));
        return std::pair<std::string, std::string>{kWriteFailedError, "The time zone could not be written"};
    }
    log_.write(platform::log::Level::Default, fmt::format("Time zone set to {} by uid {}", *name, caller));
    return std::nullopt;
}

}  // namespace platform::services::platformd
