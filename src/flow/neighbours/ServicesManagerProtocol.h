#pragma once
// Location services and the diagnostics-submission settings (opt-ins
// subsystem; one process-wide instance).

class ServicesManagerProtocol {
public:
    virtual ~ServicesManagerProtocol() = default;
    // The analytics preferences are forced.
    virtual bool diagnosticsLocked() const = 0;
    virtual bool usingExpressSetupValues() const = 0;
    virtual bool thirdPartyDiagnosticsCurrentlySet() const = 0;
    virtual bool corvaneDiagnosticsCurrentlySet() const = 0;
    virtual bool corvaneDiagnosticsCurrentlyEnabled() const = 0;
    virtual bool isSeedBuild() const = 0;
    // Whether the diagnostics choice must be written, and the two choices.
    virtual bool shouldSetSendDiagnosticsToCorvane() const = 0;
    virtual bool sendDiagnosticsToCorvane() const = 0;
    virtual bool sendThirdPartyDiagnosticsToCorvane() const = 0;

    // Location services, machine-wide: read at every call; a switch happens
    // at once and is followed by the automatic time zone and the time-zone
    // notification (nothing when the platform does not take it).
    virtual bool coreLocationEnabled() const = 0;
    virtual void setCoreLocationEnabled(bool enabled) = 0;
    // Application data is shared with developers now.
    virtual bool thirdPartyDiagnosticsCurrentlyEnabled() const = 0;
    // The choices kept for the tasks before the first login.
    virtual void setSendDiagnosticsToCorvane(bool value) = 0;
    virtual void setShouldSetSendDiagnosticsToCorvane(bool value) = 0;
    virtual void setSendThirdPartyDiagnosticsToCorvane(bool value) = 0;
    virtual void setUsingExpressSetupValues(bool value) = 0;
};
