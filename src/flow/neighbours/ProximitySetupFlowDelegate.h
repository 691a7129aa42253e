#pragma once
// What the proximity setup manager asks of the pane that drives the
// nearby-device session: show a code, switch it to digits, show that the
// devices paired, move on once the settings arrived, start over after the
// session was lost. Every call comes on the main thread.

#include <string>

class ProximitySetupFlowDelegate {
public:
    virtual ~ProximitySetupFlowDelegate() = default;
    virtual void displayProximityPinCode(const std::string& code, bool visual) = 0;
    virtual void switchToPinCodeEntry() = 0;
    virtual void dismissProximityPinCode() = 0;
    virtual void goToNextPaneUsingProximityData() = 0;
    virtual void resetProximityView() = 0;
};
