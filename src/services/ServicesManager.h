#pragma once
// Location services and the diagnostics-submission settings: the one
// process-wide holder (sharedManager(), also the state object's instance).
//
// Location services are switched at once through the platform's location
// setting; a switch the platform takes is followed by the daemon's automatic
// time zone (its reply only logs) and the system notification
// "corvane.timezone.prefschanged" with the state word 1 or 0. A switch the
// platform does not take (refused, failed, or no answer within the client's
// bound) logs one line and does nothing more. The switch does not block its
// caller: the platform's answer arrives on the client's queue.
//
// The diagnostics answers are read from the machine domain
// "corvane.SubmitDiagInfo" ("AutoSubmit", "ThirdPartyDataSubmit"; a key
// present means the setting was ever set; "locked" means management forces
// "AutoSubmit") and the build fact "SeedBuild", at every call. The four
// stored fields only keep what setup chose; the tasks before the first login
// write them.

#include "flow/neighbours/ServicesManagerProtocol.h"

#include <atomic>
#include <functional>
#include <memory>


class HXDistributedNotificationPosting;
class HXSAConnectionProtocol;

namespace platform::location {
class LocationSetting;
}

class ServicesManager : public ServicesManagerProtocol, public std::enable_shared_from_this<ServicesManager> {
public:
    static constexpr const char* kTimeZoneChangedNotification = "corvane.timezone.prefschanged";
    static constexpr const char* kDiagnosticsDomain = "corvane.SubmitDiagInfo";
    static constexpr const char* kAutoSubmitKey = "AutoSubmit";
    static constexpr const char* kThirdPartyDataSubmitKey = "ThirdPartyDataSubmit";

    struct Services {
        std::shared_ptr<platform::location::LocationSetting> location;
        // Asked when needed, so the wiring order does not matter; empty or
        // answering none: no daemon, no notification poster.
        std::function<std::shared_ptr<HXSAConnectionProtocol>()> daemon;
        std::function<std::shared_ptr<HXDistributedNotificationPosting>()> notifications;
    };

    // Made shared: a switch's answer holds it weakly.
    explicit ServicesManager(Services services);

    // The process's instance, made on first use from the services given to
    // setSharedServices() (the machine's location client when none is given).
    static std::shared_ptr<ServicesManager> sharedManager();
    static void setSharedServices(Services services);

    // Nothing to apply; answers YES.
    bool applySettings() { return true; }

    bool coreLocationEnabled() const override;
    void setCoreLocationEnabled(bool enabled) override;

    bool corvaneDiagnosticsCurrentlyEnabled() const override;
    bool corvaneDiagnosticsCurrentlySet() const override;
    bool thirdPartyDiagnosticsCurrentlyEnabled() const override;
    bool thirdPartyDiagnosticsCurrentlySet() const override;
    bool diagnosticsLocked() const override;
    bool isSeedBuild() const override;

    bool sendDiagnosticsToCorvane() const override { return sendDiagnosticsToCorvane_; }
    void setSendDiagnosticsToCorvane(bool value) override { sendDiagnosticsToCorvane_ = value; }
    bool shouldSetSendDiagnosticsToCorvane() const override { return shouldSetSendDiagnosticsToCorvane_; }
    void setShouldSetSendDiagnosticsToCorvane(bool value) override { shouldSetSendDiagnosticsToCorvane_ = value; }
    bool sendThirdPartyDiagnosticsToCorvane() const override { return sendThirdPartyDiagnosticsToCorvane_; }
    void setSendThirdPartyDiagnosticsToCorvane(bool value) override { sendThirdPartyDiagnosticsToCorvane_ = value; }
    bool usingExpressSetupValues() const override { return usingExpressSetupValues_; }
    void setUsingExpressSetupValues(bool value) override { usingExpressSetupValues_ = value; }

private:
    // Steps after a switch the platform took.
    void locationSwitched(bool enabled);

    Services services_;
    std::atomic<bool> sendDiagnosticsToCorvane_{false};
    std::atomic<bool> shouldSetSendDiagnosticsToCorvane_{false};
    std::atomic<bool> sendThirdPartyDiagnosticsToCorvane_{false};
    std::atomic<bool> usingExpressSetupValues_{false};
};
