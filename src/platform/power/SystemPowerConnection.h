#pragma once
// One client's registration for system power messages: the connection on
// which it answers the messages that need an answer, and the port on which
// they arrive. Made by PowerManagement::registerForSystemPower().
//
// Messages arrive while the client's thread runs port().run(). close() (or
// destroying the connection) deregisters the client and ends that run. The
// connection may outlive the service; its answers then report the service as
// not available.

#include "platform/power/PowerMessage.h"
#include "platform/power/PowerMessagePort.h"
#include "platform/power/PowerReturn.h"

#include <cstdint>
#include <memory>

namespace platform::power {

class PowerManagement;

class SystemPowerConnection {
public:
    SystemPowerConnection(std::weak_ptr<PowerManagement> service, std::uint64_t registrationID);
    ~SystemPowerConnection();
    SystemPowerConnection(const SystemPowerConnection&) = delete;
    SystemPowerConnection& operator=(const SystemPowerConnection&) = delete;

    PowerMessagePort& port() { return port_; }

    // Answers a CanSystemSleep or SystemWillSleep message with permission.
    // kPowerErrorNotFound for a message this client was not sent or already
    // answered.
    PowerReturn allowPowerChange(PowerMessageID message);

    void close();

private:
    std::weak_ptr<PowerManagement> service_;
    std::uint64_t registrationID_;
    PowerMessagePort port_;
};

}  // namespace platform::power
