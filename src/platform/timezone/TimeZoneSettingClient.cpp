/*
 * Forwards a zone change to the platform service as one bus call and turns its two outcomes,
 * result or error, into the single reply.
 */
#include "platform/timezone/TimeZoneSettingClient.h"

#include "platform/services/platformd/client/PlatformServiceClient.h"
#include "platform/timezone/TimeZoneBusNames.h"

namespace platform::timezone {

TimeZoneSettingClient::TimeZoneSettingClient(std::string busAddress)
    : client_(std::make_unique<platform::platformd::PlatformServiceClient>(kTimeZoneInterfaceName,
                                                                             std::move(busAddress))) {}

// Defined here because the unique_ptr needs the complete client type to delete it, and the header
// only declares that type.
TimeZoneSettingClient::~TimeZoneSettingClient() = default;

void TimeZoneSettingClient::setTimeZone(const std::string& zone, Reply reply) {
    // Both callbacks need the one reply, so they share it instead of each holding a copy.
    auto shared = std::make_shared<Reply>(std::move(reply));
    client_->call(
        kSetTimeZoneMember, {Value(zone)}, {ipc::WireType::Bool}, [shared](ipc::Arguments) { (*shared)(std::nullopt); },
        [shared](const Error& error) { (*shared)(error); });
}

}  // namespace platform::timezone
