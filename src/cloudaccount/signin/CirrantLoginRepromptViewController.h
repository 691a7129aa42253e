#pragma once
// The cloud password re-prompt pane (kind CirrantReprompt): for a user who is
// already signed in (after an upgrade, say), it asks the account's password
// again through the account services' authentication assistant, with the
// account name fixed, and signs the cloud service in again. Set Up Later asks
// once for confirmation; skipping gives up cloud setup.
//
// Main thread; the back end's replies hop to it and are dropped once the pane
// is gone.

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

class CirrantLoginRepromptViewController : public CirrantViewControllerBase,
                                           public platform::cloudaccounts::AuthenticationAssistantHost {
public:
    static constexpr const char* kIdentifier = "CirrantLoginReprompt";
    static constexpr const char* kInterfaceName = "CirrantLoginRepromptView";
    static constexpr const char* kLogicalSection = "Cirrant";
    static constexpr const char* kInstructionalLabel = "CirrantRepromptInstructions";
    static constexpr const char* kValidationErrorField = "CirrantRepromptValidationError";

    CirrantLoginRepromptViewController();
    ~CirrantLoginRepromptViewController() override;

    std::shared_ptr<platform::ui::View> loadView() override;
    void willBecomeVisible() override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // AuthenticationAssistantHost.
    void setAssistantContinueAction(std::function<void()> action) override;
    void setAssistantBackAction(std::function<void()> action) override;

    // The setup text with the signed-in account.
    std::string setupString() const;
    const std::string& signedInAccount() const { return signedInAccount_; }
    bool signedInSuccesfully() const { return signedInSuccesfully_; }
    bool didRebuke() const { return didRebuke_; }
    std::shared_ptr<platform::ui::Alert> skipConfirmation() const { return skipConfirmation_; }

protected:
    void leavePane() override { moveOn(); }

private:
    void pressedDontUse();
    void startAuthentication();
    void authenticationFinished(platform::cloudaccounts::AssistantOutcome outcome);
    void authenticationCompleted(platform::cloudaccounts::AssistantOutcome outcome);
    void signInFailed(const std::string& description);
    void showSkipConfirmation();
    void showValidationError(const std::string& text);
    void moveOn();
    std::shared_ptr<CirrantManager> record() const;

    std::string signedInAccount_;
    bool signedInAccountTaken_ = false;
    bool signedInSuccesfully_ = false;
    bool offerSeekra_ = false;
    bool userOptsOut_ = false;
    bool didRebuke_ = false;
    std::shared_ptr<platform::cloudaccounts::AuthenticationAssistant> assistant_;
    std::shared_ptr<platform::cloudaccounts::AuthenticationContext> assistantContext_;
    std::shared_ptr<platform::ui::StackView> content_;
    std::shared_ptr<platform::ui::TextField> instructionalLabel_;
    std::shared_ptr<platform::ui::TextField> validationErrorTextField_;
    std::shared_ptr<platform::ui::Alert> skipConfirmation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
