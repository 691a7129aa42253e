#pragma once
// Location and diagnostics settings: every question answers from the table
// by its name (default false).

#include "flow/neighbours/ServicesManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeServicesManager : public ServicesManagerProtocol, public Fake {
public:
    bool diagnosticsLocked() const override { return answerOf("diagnosticsLocked", false); }
    bool usingExpressSetupValues() const override { return answerOf("usingExpressSetupValues", false); }
    bool thirdPartyDiagnosticsCurrentlySet() const override { return answerOf("thirdPartyDiagnosticsCurrentlySet", false); }
    bool corvaneDiagnosticsCurrentlySet() const override { return answerOf("corvaneDiagnosticsCurrentlySet", false); }
    bool corvaneDiagnosticsCurrentlyEnabled() const override { return answerOf("corvaneDiagnosticsCurrentlyEnabled", false); }
    bool isSeedBuild() const override { return answerOf("isSeedBuild", false); }
    bool shouldSetSendDiagnosticsToCorvane() const override { return answerOf("shouldSetSendDiagnosticsToCorvane", false); }
    bool sendDiagnosticsToCorvane() const override { return answerOf("sendDiagnosticsToCorvane", false); }
    bool sendThirdPartyDiagnosticsToCorvane() const override { return answerOf("sendThirdPartyDiagnosticsToCorvane", false); }
};

}  // namespace fakes
