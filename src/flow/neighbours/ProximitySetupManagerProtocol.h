#pragma once
// The nearby-device setup session (migration-entry subsystem), made before
// any user exists and in a per-user run of secondary type 9. It receives the
// daemon's pairing callbacks.

#include "flow/neighbours/ProximitySetupConnectionHandler.h"

class ProximitySetupManagerProtocol : public ProximitySetupConnectionHandler {
public:
    // Ends the advertising on the manager's own queue; returns at once.
    virtual void endAdvertisingProximitySetup() = 0;
};
