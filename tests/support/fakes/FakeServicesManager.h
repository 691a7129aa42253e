/*
 * Keeps its settings in the answer table instead of in members, so a test and the code under test
 * read and write the same entries. Each getter looks up its own name, and the setters go through
 * one helper that logs the call and then overwrites the matching entry. Questions without a
 * setter, such as diagnosticsLocked, change only when the table is changed directly.
 */
#pragma once
// Location and diagnostics settings: every question answers from the table
// by its name (default false).

#include "flow/neighbours/ServicesManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <string>

namespace fakes {

class FakeServicesManager : public ServicesManagerProtocol, public Fake {
public:
    bool diagnosticsLocked() const override { return answerOf("diagnosticsLocked", false); }
    bool usingExpressSetupValues() const override { return answerOf("usingExpressSetupValues", false); }
    bool thirdPartyDiagnosticsCurrentlySet() const override { return answerOf("thirdPartyDiagnosticsCurrentlySet", false); }
    // Independent of sendDiagnosticsToCorvane: turning sending on through its setter leaves this
    // answer as the table has it.
    bool corvaneDiagnosticsCurrentlySet() const override { return answerOf("corvaneDiagnosticsCurrentlySet", false); }
    bool corvaneDiagnosticsCurrentlyEnabled() const override { return answerOf("corvaneDiagnosticsCurrentlyEnabled", false); }
    bool isSeedBuild() const override { return answerOf("isSeedBuild", false); }
    bool shouldSetSendDiagnosticsToCorvane() const override { return answerOf("shouldSetSendDiagnosticsToCorvane", false); }
    bool sendDiagnosticsToCorvane() const override { return answerOf("sendDiagnosticsToCorvane", false); }
    bool sendThirdPartyDiagnosticsToCorvane() const override { return answerOf("sendThirdPartyDiagnosticsToCorvane", false); }
    bool coreLocationEnabled() const override { return answerOf("coreLocationEnabled", false); }
    bool thirdPartyDiagnosticsCurrentlyEnabled() const override {
        return answerOf("thirdPartyDiagnosticsCurrentlyEnabled", false);
    }
    // The setters record "<name> 1|0" and make the matching question answer it.
    void setCoreLocationEnabled(bool value) override { set("coreLocationEnabled", "setCoreLocationEnabled", value); }
    void setSendDiagnosticsToCorvane(bool value) override {
        set("sendDiagnosticsToCorvane", "setSendDiagnosticsToCorvane", value);
    }
    // Sets whether the choice should be applied, not the choice itself, which has its own entry
    // under sendDiagnosticsToCorvane.
    void setShouldSetSendDiagnosticsToCorvane(bool value) override {
        set("shouldSetSendDiagnosticsToCorvane", "setShouldSetSendDiagnosticsToCorvane", value);
    }
    void setSendThirdPartyDiagnosticsToCorvane(bool value) override {
        set("sendThirdPartyDiagnosticsToCorvane", "setSendThirdPartyDiagnosticsToCorvane", value);
    }
    void setUsingExpressSetupValues(bool value) override {
        set("usingExpressSetupValues", "setUsingExpressSetupValues", value);
    }

private:
    // The question must be spelled exactly as the getter passes it to answerOf, or the getter goes
    // on giving its old answer. For example, setCoreLocationEnabled(true) logs
    // "setCoreLocationEnabled 1" and makes coreLocationEnabled answer true.
    void set(const char* question, const char* setter, bool value) {
        record(std::string(setter) + " " + flag(value));
        answers.set(question, value);
    }
};

}  // namespace fakes
