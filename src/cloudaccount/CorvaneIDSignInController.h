#pragma once
// The process-wide object around the account services that the cloud panes
// and the flow's clean-up use: it turns authentication results into the
// service context that signs the account in to its services, re-authenticates
// an account silently from its password or identity token, and removes a
// signed-in cloud account from the machine. It keeps no state of its own.
//
// performSilentReauth() and logoutUser() block their calling thread on the
// cloud back end, for at most kReauthBound and kLogoutBound: never call them
// on the main thread, nor on the thread the back end answers on.

#include "cloudaccount/CirrantAuthResults.h"
#include "flow/neighbours/CorvaneIDSignInControllerProtocol.h"
#include "platform/cloudaccounts/CloudAccountBackEnd.h"
#include "platform/cloudaccounts/ServiceContext.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class HXAnalyticsManagerProtocol;

class CorvaneIDSignInController final : public CorvaneIDSignInControllerProtocol {
public:
    static constexpr std::chrono::seconds kReauthBound{120};
    static constexpr std::chrono::seconds kLogoutBound{10};
    static constexpr const char* kReauthTimerKey = "velkin_reauth";
    static constexpr const char* kCirrantTimeDomain = "corvane.arvenel.Kivora.cirrant_time";

    using BackEndSource = std::function<std::shared_ptr<platform::cloudaccounts::CloudAccountBackEnd>()>;
    using AnalyticsSource = std::function<std::shared_ptr<HXAnalyticsManagerProtocol>()>;

    // The one instance, over the process's cloud back end; made on the first call.
    static std::shared_ptr<CorvaneIDSignInController> sharedController();

    explicit CorvaneIDSignInController(BackEndSource backEnd,
                                       std::shared_ptr<HXAnalyticsManagerProtocol> analytics = nullptr);

    // Where the timers go; asked at each use (empty: nowhere).
    void setAnalyticsSource(AnalyticsSource analytics);

    // A service context whose only sign-in context is the cloud's, made so
    // that a sign-in neither enables the account's data classes in the
    // foreground nor enrols it in data protection.
    platform::cloudaccounts::ServiceContext createServiceContextWithAuthenticationResults(
        const platform::Value& results, const void* presentingWindow) const;

    // YES when the account was re-authenticated; `updatedResults`, when
    // given, receives the given results with the reply's entries over them
    // (also after a failed reply), and stays untouched after a time-out.
    bool performSilentReauthWithUsername(const std::string& username, const platform::Secret& password,
                                         const platform::Value& authResults,
                                         platform::Value* updatedResults = nullptr);

    bool logoutUser(const std::string& identifier) override;

private:
    std::shared_ptr<platform::cloudaccounts::CloudAccountBackEnd> backEnd() const;
    std::shared_ptr<HXAnalyticsManagerProtocol> analytics() const;
    void endReauthTimer();

    BackEndSource backEnd_;
    mutable std::mutex analyticsMutex_;
    AnalyticsSource analytics_;
};
