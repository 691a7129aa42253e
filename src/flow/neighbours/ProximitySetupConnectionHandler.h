#pragma once
// Receiver of the daemon's nearby-device pairing callbacks: the proximity
// setup manager conforms to it and the daemon client forwards to it.

#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <cstdint>
#include <string>

class ProximitySetupConnectionHandler {
public:
    virtual ~ProximitySetupConnectionHandler() = default;
    virtual void proximityPINCodeTypeChanged(std::int64_t pinCodeType) = 0;
    virtual void proximityDisplayCode(const std::string& code) = 0;
    // The message session, its passwords and token secrets (ProximityMessageSession.h).
    virtual void proximitySessionReady(const platform::ipc::SecretDictionary& session) = 0;
    virtual void proximitySessionLost() = 0;
    virtual void overrideQVSInformation(const platform::Value& information) = 0;
};
