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
};
