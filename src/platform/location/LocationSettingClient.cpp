/*
 * Reads the location state straight from the settings file, but sends changes to the platform
 * service over the bus. The reply is handed on from whichever of the call's two handlers runs.
 */
#include "platform/location/LocationSettingClient.h"

#include "platform/location/LocationBusNames.h"
#include "platform/location/LocationServicesFile.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

namespace platform::location {

LocationSettingClient::LocationSettingClient(std::string busAddress)
    : client_(std::make_unique<platform::platformd::PlatformServiceClient>(kLocationInterfaceName,
                                                                             std::move(busAddress))) {}

// Defined here because destroying the client needs its complete type, which the header only
// declares.
LocationSettingClient::~LocationSettingClient() = default;

bool LocationSettingClient::enabled() const { return LocationServicesFile::enabled(); }

void LocationSettingClient::setEnabled(bool enabled, Reply reply) {
    // Both handlers need the same reply, and a shared pointer lets each lambda hold it and stay
    // copyable.
    auto shared = std::make_shared<Reply>(std::move(reply));
    client_->call(
        kSetLocationServicesEnabledMember, {Value(enabled)}, {ipc::WireType::Bool},
        [shared](ipc::Arguments arguments) {
            // Stays empty when the answer carries no boolean first, and the reply then gets
            // neither a state nor an error.
            std::optional<bool> after;
            if (!arguments.empty())
                if (auto* value = std::get_if<bool>(&arguments.front())) after = *value;
            (*shared)(after, std::nullopt);
        },
        [shared](const Error& error) { (*shared)(std::nullopt, error); });
}

}  // namespace platform::location
