#pragma once
// The power-off primitives lent to the nearby-device enrollment manager:
// shutting down and restarting go to the system-administration daemon. The
// daemon client answers each within its operation's bound (its failure
// reply is NO); the answer is only logged. Without a daemon client the
// request fails at once and is logged the same way. Any thread.

#include "platform/proximityenrollment/ProximityEnrollmentDelegates.h"

#include <memory>

class HXSAConnectionProtocol;

class ProximityZeltPowerOffPrimitives final : public platform::proximityenrollment::PowerOffPrimitives {
public:
    explicit ProximityZeltPowerOffPrimitives(std::shared_ptr<HXSAConnectionProtocol> setupAdministrator);

    void shutDown() override;
    void reboot() override;

    const std::shared_ptr<HXSAConnectionProtocol>& setupAdministrator() const { return setupAdministrator_; }

private:
    std::shared_ptr<HXSAConnectionProtocol> setupAdministrator_;
};
