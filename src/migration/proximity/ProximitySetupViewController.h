#pragma once
// The proximity setup pane: it starts the nearby-device session, shows a
// searching state, then the code the phone must scan or type, then an
// applying state, and moves on by itself once the phone's settings arrived.
// Back and the alternate way end the session; Not now leaves it running (a
// lost session is then restarted), and Continue keeps it when the settings
// are in use, for the account sign-in through the phone later.
//
// Settings that arrive while the pane is not on screen (the person said Not
// now and the phone confirmed later) are not used: the pane does not move,
// and the manager forgets them.
//
// Main thread only; the manager calls the delegate operations there.

#include "app/panes/PelwickViewController.h"
#include "flow/neighbours/ProximitySetupFlowDelegate.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class ProximityPairingView;
class ProximitySetupManagerProtocol;

class ProximitySetupViewController : public PelwickViewController, public ProximitySetupFlowDelegate {
public:
    static constexpr const char* kIdentifier = "ProximitySetup";
    static constexpr const char* kInterfaceName = "ProximitySetupView";
    static constexpr const char* kSearchingIdentifier = "ProximitySearching";
    static constexpr const char* kPrivacyBundle = "corvane.onboarding.corvaneid";
    // The code the internal debug button shows.
    static constexpr const char* kDebugSampleCode = "123456";

    using DebugLookup = std::function<std::optional<platform::Value>(std::string_view)>;

    // initWithManager:. `debugValue` is the internal-build debug lookup.
    explicit ProximitySetupViewController(std::shared_ptr<ProximitySetupManagerProtocol> manager,
                                          DebugLookup debugValue = {});

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    void willBecomeInvisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    // Not now: the base class's answer; the pane only notes that it is left.
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // ProximitySetupFlowDelegate.
    void displayProximityPinCode(const std::string& code, bool visual) override;
    void switchToPinCodeEntry() override;
    void dismissProximityPinCode() override;
    void goToNextPaneUsingProximityData() override;
    void resetProximityView() override;

    // The internal debug button: a sample code, digits, paired, settings arrived.
    void triggerDebug();

    std::shared_ptr<ProximityPairingView> proxPairingView() const { return proxPairingView_; }
    std::shared_ptr<platform::ui::View> initialView();
    bool allowedToBroadcast() const { return allowedToBroadcast_; }
    int debugNumberOfPresses() const { return debugNumberOfPresses_; }
    void setDebugNumberOfPresses(int presses) { debugNumberOfPresses_ = presses; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<ProximitySetupViewController> weakSelf();
    void showContent(std::shared_ptr<platform::ui::View> content);
    void setTexts(std::string_view titleKey, std::string_view bodyKey);

    std::shared_ptr<ProximitySetupManagerProtocol> proximityManager_;
    DebugLookup debugValue_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> templateView_;
    std::shared_ptr<ProximityPairingView> proxPairingView_;
    std::shared_ptr<platform::ui::View> initialView_;
    bool allowedToBroadcast_ = false;
    // From becoming visible until the person leaves the pane (or it is hidden).
    bool onScreen_ = false;
    int debugNumberOfPresses_ = 0;
};
