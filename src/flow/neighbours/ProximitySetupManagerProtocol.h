#pragma once
// The nearby-device setup session (migration-entry subsystem), made before
// any user exists and in a per-user run of secondary type 9. It receives the
// daemon's pairing callbacks.

#include "flow/neighbours/ProximitySetupConnectionHandler.h"
#include "flow/neighbours/ProximitySetupFlowDelegate.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProximitySetupManagerProtocol : public ProximitySetupConnectionHandler {
public:
    // Starts advertising this computer to a nearby device on the manager's
    // own queue and returns at once; `delegate` (held weakly) is told of the
    // codes and of the settings' arrival. A second request while advertising
    // changes nothing, not even the delegate.
    virtual void beginAdvertisingProximitySetupWithDelegate(std::weak_ptr<ProximitySetupFlowDelegate> /*delegate*/) {}
    // Asks the daemon for the message session of the nearby-device account
    // sign-in; the completion gets it (empty when there is none), on the
    // daemon reply's queue. The account's token is a secret of it.
    virtual void prepareForCorvaneAccountSignInWithCompletion(
        std::function<void(platform::ipc::SecretDictionary session)> completion) {
        completion({});
    }
    // The owner's full name the nearby device sent.
    virtual std::optional<std::string> fullName() const { return std::nullopt; }
    // Whether the nearby device's settings were received and are in use.
    virtual bool usingProximityData() const { return false; }
    virtual void setUsingProximityData(bool /*using*/) {}
    // Forgets the settings received so far (usingProximityData NO, every
    // getter nothing) and leaves the session and its advertising running:
    // settings that arrive after the person declined them are not used.
    virtual void discardReceivedInformation() {}

    // Ends the advertising on the manager's own queue; returns at once.
    virtual void endAdvertisingProximitySetup() = 0;
    // The language identifiers received from the nearby device, as received
    // (null when nothing was received); readers check the type and count.
    virtual platform::Value languageSettings() const = 0;

    // What the nearby device sent, read on the manager's own queue; nothing
    // when it sent none. The express settings record (a dictionary).
    virtual std::optional<platform::Value> expressSettings() const { return std::nullopt; }
    // Whether the nearby device has sent its express settings.
    virtual bool hasReceivedExpressSettings() const { return expressSettings().has_value(); }
    // The other device's grammatical inflection record.
    virtual std::optional<platform::Value> grammarInflection() const { return std::nullopt; }
    // The other device's accessibility settings, as the blob it sent.
    virtual std::optional<platform::Data> accessibilitySettings() const { return std::nullopt; }
    // The Wi-Fi networks the nearby device handed over: dictionaries with
    // "SSID" (the raw SSID bytes, data) and "SSID_STR" (its text).
    virtual std::optional<platform::Array> wifiNetworks() const { return std::nullopt; }
    // Their passwords in the same order; an empty element stands for the
    // device's null placeholder. Secrets, so they never reach a log line.
    virtual std::optional<std::vector<std::optional<platform::Secret>>> wifiPasswords() const {
        return std::nullopt;
    }
};
