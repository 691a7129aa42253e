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

#include "cloudaccount/signin/CirrantSignInPaneBase.h"

#include <memory>
#include <string>

class CirrantLoginViewController : public CirrantSignInPaneBase {
public:
    static constexpr const char* kIdentifier = "CirrantLogin";
    static constexpr const char* kInterfaceName = "CirrantLoginView";
    static constexpr const char* kValidationErrorField = "CirrantLoginValidationError";
    static constexpr const char* kTimerKey = "pelwick";

    CirrantLoginViewController();

    std::shared_ptr<platform::ui::View> loadView() override;
    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void backwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void returningFromSidetripTo(const std::string& identifier, bool navigatingForward) override;

    // In modes 1 and 2 Back walks the pane's own steps back, not the assistant.
    void setAssistantBackAction(std::function<void()> action) override;

    // The two menu items of the alternate button.
    void useDifferentIDsButtonPressed();
    void userDeclinedCirrant();

    int mode() const { return mode_; }
    std::int64_t selectedCirrantSetting() const { return selectedCirrantSetting_; }
    bool allowCirrantLogin() const { return selectedCirrantSetting_ == 0; }
    bool didRebuke() const { return didRebuke_; }

private:
    void initiateAuthContext();
    void changeToMode(int mode);
    void startAuthentication();
    void authenticationFinished(platform::cloudaccounts::AssistantOutcome outcome) override;
    void authenticationCompleted(platform::cloudaccounts::AssistantOutcome outcome);
    void signInToAllServices(const platform::Value& results);
    void doNextStepFromMode(int mode, const platform::Value& results);
    void showSkipConfirmation();
    void goToAlternatePane();
    void setAllControlsEnabled(bool enabled);
    bool isPerUserRun() const;

    int mode_ = 0;
    std::int64_t selectedCirrantSetting_ = 0;
    bool didRebuke_ = false;
    std::string separateStoreAccountID_;
};
