#pragma once
// The callbacks the system-administration daemon makes into the application:
// a picture of the setup window, a request to exit, progress, and the events
// of a nearby-device pairing session. Each reply must be called exactly once.
// They arrive on the messaging layer's queue, not on the main thread.

#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <cstdint>
#include <functional>
#include <string>

class HXAppConnectionProtocol {
public:
    virtual ~HXAppConnectionProtocol() = default;

    virtual void getDrummetWindowRepresentationFromApp(std::function<void(platform::Value dictionary)> reply) = 0;
    virtual void exitDrummetApp(std::function<void(bool)> reply) = 0;
    virtual void progressUpdate(float fraction, const platform::Value& status, const std::string& uuid) = 0;
    virtual void proximityPINCodeTypeChanged(std::int32_t pinCodeType) = 0;
    virtual void proximityDisplayCode(const std::string& code) = 0;
    virtual void proximitySessionReady(const platform::ipc::SecretDictionary& session) = 0;
    virtual void proximitySessionLost() = 0;
    virtual void overrideQVSInformation(const platform::Value& information) = 0;
};
