#pragma once
// The nearby-device setup session (migration-entry subsystem), made before
// any user exists and in a per-user run of secondary type 9. It receives the
// daemon's pairing callbacks.

#include "flow/neighbours/ProximitySetupConnectionHandler.h"
#include "platform/foundation/Value.h"

#include <optional>

class ProximitySetupManagerProtocol : public ProximitySetupConnectionHandler {
public:
    // Ends the advertising on the manager's own queue; returns at once.
    virtual void endAdvertisingProximitySetup() = 0;
    // The language identifiers received from the nearby device, as received
    // (null when nothing was received); readers check the type and count.
    virtual platform::Value languageSettings() const = 0;

    // What the nearby device sent, read on the manager's own queue; nothing
    // when it sent none. The other device's grammatical inflection record.
    virtual std::optional<platform::Value> grammarInflection() const { return std::nullopt; }
    // The other device's accessibility settings, as the blob it sent.
    virtual std::optional<platform::Data> accessibilitySettings() const { return std::nullopt; }
};
