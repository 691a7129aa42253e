/*
 * Passes a client's answers to the service under its registration number, and on closing takes the
 * client off the service before shutting its port.
 */
#include "platform/power/SystemPowerConnection.h"

#include "platform/power/PowerManagement.h"

namespace platform::power {

SystemPowerConnection::SystemPowerConnection(std::weak_ptr<PowerManagement> service, std::uint64_t registrationID)
    : service_(std::move(service)), registrationID_(registrationID) {}

SystemPowerConnection::~SystemPowerConnection() {
    close();
}

PowerReturn SystemPowerConnection::allowPowerChange(PowerMessageID message) {
    auto service = service_.lock();
    if (!service) return kPowerErrorNotAvailable;
    return service->answer(registrationID_, message);
}

void SystemPowerConnection::close() {
    if (auto service = service_.lock()) service->deregister(registrationID_);
    // Done even when the service is gone, since a thread waiting in port().run() returns only once
    // the port is closed.
    port_.close();
}

}  // namespace platform::power
