#pragma once
// The platform's nearby-device setup session (a stand-in): once paired, the
// daemon hands over a message session, the setup seeds this session with it,
// activates it, and when it reports ready asks the phone for its settings
// with an information request.
//
// The message session is sealed (ProximityMessageSession.h): "Identifier"
// and "Information" (the phone's settings record, see ProximityInformation.h),
// its Wi-Fi passwords secrets; the information request returns the record
// through the record's coder.
//
// Any thread may call. The ready report comes on the session's own queue,
// never inside activate(); an invalidated session reports nothing and its
// requests answer nothing.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/proximity/ProximityInformation.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform::proximity {

class ProximitySetupSession;

class ProximitySetupSessionDelegate {
public:
    virtual ~ProximitySetupSessionDelegate() = default;
    virtual void proximitySetupSessionDidBecomeReady(const std::shared_ptr<ProximitySetupSession>& session) = 0;
};

class ProximitySetupSession : public std::enable_shared_from_this<ProximitySetupSession> {
    struct Token {};

public:
    explicit ProximitySetupSession(Token);
    static std::shared_ptr<ProximitySetupSession> make();

    void setDelegate(std::weak_ptr<ProximitySetupSessionDelegate> delegate);
    void setMessageSession(ipc::SecretDictionary messageSession);
    // Starts the session; with a message session it reports ready.
    void activate();
    void setConnected(bool connected);
    bool isConnected() const;
    // Sends the information request and waits for the answer: the phone's
    // record, or nothing without a message session or once invalidated.
    std::optional<ProximityInformation> sendInformationRequest();
    void invalidate();

private:
    mutable std::mutex mutex_;
    std::weak_ptr<ProximitySetupSessionDelegate> delegate_;
    ipc::SecretDictionary messageSession_;
    bool connected_ = false;
    bool invalidated_ = false;
    QueuePtr queue_;
};

}  // namespace platform::proximity
