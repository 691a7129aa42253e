#pragma once
// The nearby-device setup session of one run: the computer advertises
// itself through the system-administration daemon, shows the code the
// daemon hands back, and once the phone has paired receives the phone's
// settings through the platform's in-process session, seeded with the
// message session the daemon hands over. The settings stay until the
// session ends, for the panes that read them later (languages, term of
// address, accessibility, Wi-Fi, express setup, the account's full name).
//
// Made by the state object before any user exists and in a per-user run
// resumed after the switch of users; the application delegate makes it the
// daemon's proximity handler. A new process finds an earlier pairing at the
// daemon (re-attach) and receives the settings again without a new code.
//
// Threads: the daemon's callbacks and replies arrive on the connection's
// queue. Advertising state and the session change on the state queue, the
// received record on the data queue (getters wait for it: never call one
// from that queue); every call of the delegate (the pane, held weakly) is
// queued on the main thread. Nothing received is ever logged.

#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/proximity/ProximityInformation.h"
#include "platform/proximity/ProximitySetupSession.h"

#include <atomic>
#include <utility>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

class HXAnalyticsManagerProtocol;
class HXSAConnectionProtocol;

class ProximitySetupManager : public ProximitySetupManagerProtocol,
                              public platform::proximity::ProximitySetupSessionDelegate,
                              public std::enable_shared_from_this<ProximitySetupManager> {
    struct Token {};

public:
    // Code types the daemon names.
    static constexpr std::int64_t kTextCodeType = 2;
    static constexpr std::int64_t kVisualCodeType = 7;
    // The internal-build debug value whose dictionary stands in for a phone.
    static constexpr const char* kDebugKey = "ProximityDebug";

    struct Dependencies {
        std::shared_ptr<HXSAConnectionProtocol> daemon;
        std::shared_ptr<HXAnalyticsManagerProtocol> analytics;
        // The internal-build debug lookup (nothing on customer builds).
        std::function<std::optional<platform::Value>(std::string_view)> debugValue;
        // Whether the operating system is an internal build.
        std::function<bool()> isInternalBuild;
        std::function<std::shared_ptr<platform::proximity::ProximitySetupSession>()> makeSession;
    };

    ProximitySetupManager(Token, Dependencies dependencies);
    // initWithHXSystemAdministration:analyticsManager: with the process's
    // debug lookup, build check and platform session.
    static std::shared_ptr<ProximitySetupManager> make(std::shared_ptr<HXSAConnectionProtocol> daemon,
                                                       std::shared_ptr<HXAnalyticsManagerProtocol> analytics);
    // Construction, then the re-attach to a pairing the daemon keeps.
    static std::shared_ptr<ProximitySetupManager> make(Dependencies dependencies);
    // The record a tester's "ProximityDebug" dictionary stands for.
    static platform::proximity::ProximityInformation prepareProximityDebugInformation(const platform::Value& dictionary);

    // ProximitySetupManagerProtocol.
    void beginAdvertisingProximitySetupWithDelegate(std::weak_ptr<ProximitySetupFlowDelegate> delegate) override;
    void endAdvertisingProximitySetup() override;
    void prepareForCorvaneAccountSignInWithCompletion(
        std::function<void(platform::ipc::SecretDictionary)> completion) override;
    std::optional<std::string> fullName() const override;
    std::optional<platform::Value> expressSettings() const override;
    std::optional<platform::Value> grammarInflection() const override;
    std::optional<platform::Data> accessibilitySettings() const override;
    platform::Value languageSettings() const override;
    std::optional<platform::Array> wifiNetworks() const override;
    std::optional<std::vector<std::optional<platform::Secret>>> wifiPasswords() const override;
    bool usingProximityData() const override { return usingProximityData_.load(); }
    void setUsingProximityData(bool usingData) override { usingProximityData_.store(usingData); }
    void discardReceivedInformation() override;

    // ProximitySetupConnectionHandler: the daemon's callbacks.
    void proximityPINCodeTypeChanged(std::int64_t pinCodeType) override;
    void proximityDisplayCode(const std::string& code) override;
    void proximitySessionReady(const platform::ipc::SecretDictionary& session) override;
    void proximitySessionLost() override;
    void overrideQVSInformation(const platform::Value& information) override;

    // The platform session reports ready: the settings are asked for.
    void proximitySetupSessionDidBecomeReady(
        const std::shared_ptr<platform::proximity::ProximitySetupSession>& session) override;

    bool isBroadcasting() const { return broadcasting_.load(); }
    // Whether a platform session exists now (none in the debug case until a pairing).
    bool hasSession() const;

private:
    void prepareProximitySession();
    void prepareQVSSessionUsingTemplate(const platform::ipc::SecretDictionary& messageSession);
    void requestInformation(const std::shared_ptr<platform::proximity::ProximitySetupSession>& session);
    void handleReceivedQVSInformation(platform::proximity::ProximityInformation information);
    void invalidateConnection();
    // The session half of the teardown, on the state queue.
    void dropSession();
    // Runs `call` with the delegate on the main thread; nothing without one.
    void toDelegate(std::function<void(ProximitySetupFlowDelegate&)> call);
    template <typename T>
    T readInformation(std::function<T(const platform::proximity::ProximityInformation&)> read) const;

    Dependencies dependencies_;
    std::atomic<bool> usingProximityData_{false};
    std::atomic<bool> broadcasting_{false};
    platform::QueuePtr proximityStateQueue_;
    platform::QueuePtr proximityDataQueue_;

    mutable std::mutex mutex_;
    std::weak_ptr<ProximitySetupFlowDelegate> delegate_;
    std::shared_ptr<platform::proximity::ProximitySetupSession> session_;
    // The session whose settings were last asked for: each session's are
    // asked once, however many times it is found ready.
    std::weak_ptr<platform::proximity::ProximitySetupSession> askedSession_;
    // Read and written on the data queue only.
    std::optional<platform::proximity::ProximityInformation> proximityInformation_;
};
