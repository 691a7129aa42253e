#pragma once
// The cloud sign-in pane (kind CirrantLogin): it hosts the account services'
// authentication assistant, interprets how each attempt ended, signs the
// account in to its services and records the outcome in CirrantManager.
//
// Modes: 0 one account for the cloud and the stores; 1 the cloud only (the
// stores follow with another account); 2 the store account (second step of
// mode 1). The alternate button is a menu: different accounts (mode 1) and
// set up later (a confirmation, shown once per run, then cloud setup is
// given up and the flow moves on).
//
// Main thread. The assistant answers on the main queue; the back end's
// sign-in replies hop to it, and are dropped once the pane is gone.

#include "cloudaccount/panes/CirrantViewControllerBase.h"
#include "platform/cloudaccounts/AuthenticationAssistant.h"
#include "platform/cloudaccounts/AuthenticationContext.h"

#include <memory>
#include <string>

class CirrantManager;
namespace platform::ui {
class Alert;
class StackView;
class TextField;
}  // namespace platform::ui

class CirrantLoginViewController : public CirrantViewControllerBase,
                                   public platform::cloudaccounts::AuthenticationAssistantHost {
public:
    static constexpr const char* kIdentifier = "CirrantLogin";
    static constexpr const char* kInterfaceName = "CirrantLoginView";
    static constexpr const char* kLogicalSection = "Cirrant";
    static constexpr const char* kValidationErrorField = "CirrantLoginValidationError";
    static constexpr const char* kTimerKey = "pelwick";
    static constexpr const char* kTimerDomain = "corvane.arvenel.Kivora.cirrant_time";

    CirrantLoginViewController();
    ~CirrantLoginViewController() override;

    std::shared_ptr<platform::ui::View> loadView() override;
    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void backwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void returningFromSidetripTo(const std::string& identifier, bool navigatingForward) override;

    // AuthenticationAssistantHost.
    void setAssistantContinueAction(std::function<void()> action) override;
    void setAssistantBackAction(std::function<void()> action) override;

    // The two menu items of the alternate button.
    void useDifferentIDsButtonPressed();
    void userDeclinedCirrant();

    int mode() const { return mode_; }
    std::int64_t selectedCirrantSetting() const { return selectedCirrantSetting_; }
    bool allowCirrantLogin() const { return selectedCirrantSetting_ == 0; }
    bool didRebuke() const { return didRebuke_; }
    platform::cloudaccounts::AuthenticationAssistant& assistant() { return *assistant_; }
    std::shared_ptr<platform::ui::Alert> skipConfirmation() const { return skipConfirmation_; }

protected:
    void leavePane() override { moveOn(); }

private:
    void initiateAuthContext();
    void changeToMode(int mode);
    void startAuthentication();
    void authenticationFinished(platform::cloudaccounts::AssistantOutcome outcome);
    void authenticationCompleted(platform::cloudaccounts::AssistantOutcome outcome);
    void signInToServices(const platform::Value& results);
    void doNextStepFromMode(int mode, const platform::Value& results);
    void showSkipConfirmation();
    void goToAlternatePane();
    void showValidationError(const std::string& text);
    void moveOn();
    void setAllControlsEnabled(bool enabled);
    std::shared_ptr<CirrantManager> record() const;
    bool isPerUserRun() const;

    int mode_ = 0;
    std::int64_t selectedCirrantSetting_ = 0;
    bool didRebuke_ = false;
    std::string separateStoreAccountID_;
    std::shared_ptr<platform::cloudaccounts::AuthenticationAssistant> assistant_;
    std::shared_ptr<platform::cloudaccounts::AuthenticationContext> assistantContext_;
    std::shared_ptr<platform::ui::StackView> content_;
    std::shared_ptr<platform::ui::TextField> validationErrorTextField_;
    std::shared_ptr<platform::ui::Alert> skipConfirmation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
