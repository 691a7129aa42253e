#pragma once
// The remote-management pane: hosts the device-enrollment client's screen of
// one phase (1 after the network steps, 2 after the single-sign-on
// registration that must come before management enrolment). The screen
// draws the pane's template and decides every button press; the pane hands
// each press on and passes the screen's answer to the window.
//
// Cancel is handed on only when the screen offers a cancel operation;
// otherwise the pane answers the request with no, once, so the window never
// waits for an answer that cannot come.
//
// Made on the main thread by its flow item (make), which then sets the
// configuration manager. Every operation runs on the main thread.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "platform/enrollment/CloudConfigurationWelcomeHost.h"

#include <memory>

namespace platform::enrollment {
class CloudConfigurationWelcomeViewController;
class EnrollmentClient;
}  // namespace platform::enrollment
struct PelwickErrorAlertDictionary;

class CloudConfigurationWelcomeController : public HXSecondPartyHostViewController,
                                            public platform::enrollment::CloudConfigurationWelcomeHost,
                                            public platform::enrollment::CloudConfigurationWelcomeDelegate {
public:
    static constexpr const char* kInterfaceName = "SecondPartyHostView";
    static constexpr const char* kPhase1Identifier = "CloudConfigurationWelcome";
    static constexpr const char* kPhase2Identifier = "CloudConfigurationWelcomePhase2";

    CloudConfigurationWelcomeController(CloudConfigurationWelcomePhase phase,
                                        std::shared_ptr<platform::enrollment::EnrollmentClient> client);
    ~CloudConfigurationWelcomeController() override;

    // initForPhase:cloudConfigManager: the pane of `phase` over the client's
    // screen, given this pane as host and delegate, the phase and the
    // manager's two modes.
    static std::shared_ptr<CloudConfigurationWelcomeController> initForPhase(
        CloudConfigurationWelcomePhase phase, const std::shared_ptr<CloudConfigurationManagerProtocol>& cloudConfigManager,
        std::shared_ptr<platform::enrollment::EnrollmentClient> client);

    CloudConfigurationWelcomePhase phase() const { return phase_; }
    const std::shared_ptr<CloudConfigurationManagerProtocol>& cloudConfigManager() const { return manager_; }
    void setCloudConfigManager(std::shared_ptr<CloudConfigurationManagerProtocol> manager) { manager_ = std::move(manager); }
    const std::shared_ptr<platform::enrollment::CloudConfigurationWelcomeViewController>& viewController() const {
        return viewController_;
    }

    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;
    bool cancelButtonSupported() const { return true; }
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override;
    // Shows the alert on the setup window (main thread).
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary, bool canMoveToNextPane);

    // Host operations the screen calls.
    void setAssistantNextButtonTitle(const std::string& title) override;
    void setAssistantCancelButtonHidden(bool hidden) override;
    void setAssistantCancelButtonTitle(const std::string& title) override;
    void secondPartyHasNewTemplate() override;

    // Delegate operations the screen calls.
    platform::ui::Window* hostWindow() override;
    void setAssistantPreviousButtonHidden(bool hidden) override;
    void setAssistantAlternateButtonEnabled(bool enabled) override;
    void disableMainSpinner() override;
    void showMainSpinnerWithStatus(const std::string& status) override;
    void hideMainSpinnerAndEnableControls() override;
    void startSideTripToWiFiPicker() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    // The screen's answer goes to the window with this pane, if it is still there.
    std::function<void(bool)> answerWith(NavigationHandler handler);
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateFromScreen();

    const CloudConfigurationWelcomePhase phase_;
    std::shared_ptr<CloudConfigurationManagerProtocol> manager_;
    std::shared_ptr<platform::enrollment::CloudConfigurationWelcomeViewController> viewController_;
};
