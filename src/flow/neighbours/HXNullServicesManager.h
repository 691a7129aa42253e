#pragma once
// The diagnostics settings of a build without the opt-ins subsystem: nothing
// is forced, no express values are in use and no choice has been made yet.

#include "flow/neighbours/ServicesManagerProtocol.h"

class HXNullServicesManager final : public ServicesManagerProtocol {
public:
    bool diagnosticsLocked() const override { return false; }
    bool usingExpressSetupValues() const override { return false; }
    bool thirdPartyDiagnosticsCurrentlySet() const override { return false; }
    bool corvaneDiagnosticsCurrentlySet() const override { return false; }
    bool corvaneDiagnosticsCurrentlyEnabled() const override { return false; }
    bool isSeedBuild() const override { return false; }
    bool shouldSetSendDiagnosticsToCorvane() const override { return false; }
    bool sendDiagnosticsToCorvane() const override { return false; }
    bool sendThirdPartyDiagnosticsToCorvane() const override { return false; }
    bool coreLocationEnabled() const override { return false; }
    void setCoreLocationEnabled(bool) override {}
    bool thirdPartyDiagnosticsCurrentlyEnabled() const override { return false; }
    void setSendDiagnosticsToCorvane(bool) override {}
    void setShouldSetSendDiagnosticsToCorvane(bool) override {}
    void setSendThirdPartyDiagnosticsToCorvane(bool) override {}
    void setUsingExpressSetupValues(bool) override {}
};
