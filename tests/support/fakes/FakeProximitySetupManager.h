#pragma once
// The nearby-device session, and any receiver of the daemon's pairing
// callbacks: records every callback with its argument ("proximityDisplayCode
// 1234", "proximitySessionReady <the session's description>", which names its
// secrets without their bytes).

#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

#include <atomic>

namespace fakes {

class FakeProximitySetupManager : public ProximitySetupManagerProtocol, public Fake {
public:
    void proximityPINCodeTypeChanged(std::int64_t pinCodeType) override {
        record(fmt::format("proximityPINCodeTypeChanged {}", pinCodeType));
    }
    void proximityDisplayCode(const std::string& code) override { record("proximityDisplayCode " + code); }
    void proximitySessionReady(const platform::ipc::SecretDictionary& session) override {
        record("proximitySessionReady " + session.description());
    }
    void proximitySessionLost() override { record("proximitySessionLost"); }
    void overrideQVSInformation(const platform::Value& information) override {
        record("overrideQVSInformation " + information.description());
    }
    void endAdvertisingProximitySetup() override { record("endAdvertisingProximitySetup"); }
    // "beginAdvertisingProximitySetupWithDelegate"; the delegate is kept.
    void beginAdvertisingProximitySetupWithDelegate(std::weak_ptr<ProximitySetupFlowDelegate> flowDelegate) override {
        delegate = std::move(flowDelegate);
        record("beginAdvertisingProximitySetupWithDelegate");
    }
    // "prepareForCorvaneAccountSignInWithCompletion"; answers signInSession
    // sealed, as the daemon sends it.
    void prepareForCorvaneAccountSignInWithCompletion(
        std::function<void(platform::ipc::SecretDictionary)> completion) override {
        respond("prepareForCorvaneAccountSignInWithCompletion", [completion = std::move(completion), session = signInSession] {
            completion(platform::proximity::sealMessageSession(session));
        });
    }
    std::optional<std::string> fullName() const override { return sentFullName; }
    bool usingProximityData() const override { return usingData.load(); }
    // "setUsingProximityData 1"
    void setUsingProximityData(bool value) override {
        usingData.store(value);
        record("setUsingProximityData " + flag(value));
    }
    // "discardReceivedInformation": forgets what was sent.
    void discardReceivedInformation() override {
        usingData.store(false);
        sentFullName.reset();
        record("discardReceivedInformation");
    }
    std::weak_ptr<ProximitySetupFlowDelegate> delegate;
    std::atomic<bool> usingData{false};
    std::optional<std::string> sentFullName;
    platform::Value signInSession;
    // The table's "languageSettings" (a platform::Value), else null.
    platform::Value languageSettings() const override { return answerOf("languageSettings", platform::Value()); }
    // What the nearby device sent, as a test sets it before the run.
    std::optional<platform::Value> expressSettings() const override { return sentExpressSettings; }
    std::optional<platform::Value> grammarInflection() const override { return sentInflection; }
    std::optional<platform::Data> accessibilitySettings() const override { return sentAccessibilitySettings; }
    std::optional<platform::Array> wifiNetworks() const override { return sentWifiNetworks; }
    std::optional<std::vector<std::optional<platform::Secret>>> wifiPasswords() const override {
        return sentWifiPasswords;
    }
    std::optional<platform::Value> sentExpressSettings;
    std::optional<platform::Value> sentInflection;
    std::optional<platform::Array> sentWifiNetworks;
    std::optional<std::vector<std::optional<platform::Secret>>> sentWifiPasswords;
    std::optional<platform::Data> sentAccessibilitySettings;
};

}  // namespace fakes
