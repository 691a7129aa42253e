#pragma once
// The pane that comes before the create-account pane when the machine can
// use a network directory or the system installer left an administrator
// behind. The person chooses how the first account comes to be: a network
// account (its name and password typed here), a new local account (made on
// the next pane), or the installer's account taken over. The pane only
// collects; DWAccountFlowItem checks the choice and applies it.
//
// The installer's password is asked in the system's password dialog and
// checked against the installer account's own record, off the main thread;
// a wrong password asks again, a few times at most.
//
// Main thread only. The flow item builds the pane once and keeps it, so the
// choice and what was typed survive Back and Continue.

#include "accounts/directory/CreateDWAccountTexts.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalUserAccountManager;

namespace platform::ui {
class Control;
class PasswordPanel;
class RadioGroup;
class SecureTextField;
class TextField;
class View;
}  // namespace platform::ui

class CreateDWAccountController : public PelwickViewController {
public:
    static constexpr const char* kInterfaceName = "CreateDWAccountView";
    static constexpr const char* kPaneIdentifier = "CreateDWAccount";
    // Whether `password` is the installer's: the local node's secure-token
    // check of the installer's account. Blocks (at most 30 s): not on the main thread.
    static bool installerPasswordVerifies(const platform::Secret& password);
    // Wrong installer passwords before the dialog gives up as if cancelled;
    // the daemon's back-off of wrong tries goes on across dialogs.
    static constexpr int kMaxClonedPasswordAttempts = 5;

    // The pane is null only when it went away before the answer.
    using ClonedPasswordHandler = std::function<void(CreateDWAccountController* pane, bool verified)>;

    CreateDWAccountController();
    ~CreateDWAccountController() override;

    void setLocalUserAccountManager(std::shared_ptr<LocalUserAccountManager> manager);
    std::shared_ptr<platform::ui::View> buildInterface();

    // What the person chose and typed.
    std::string username() const;
    platform::Secret password() const;
    CreateAccountType accountType() const { return accountType_; }
    bool selectedDW() const { return accountType_ == CreateAccountType::Directory; }
    bool hasInstallUser() const { return hasInstallUser_; }
    bool showCloneInterface() const { return showCloneInterface_; }
    // The flow item's verdicts, shown under the fields.
    bool usernameValid() const { return usernameValid_; }
    bool passwordValid() const { return passwordValid_; }
    void setUsernameValid(bool valid);
    void setPasswordValid(bool valid);
    // Empties the network password field (the account has its password now).
    void clearPassword();

    // The radio buttons' action: the chosen option's tag is the account type.
    void buttonAction(platform::ui::Control& sender);
    // Return in a credential field: a network account is meant.
    void pressedEnterForDWCredentials();

    // Asks for the installer's password until it verifies or the person
    // gives up; the handler runs once, on the main thread.
    void promptForClonedUserPasswordWithHandler(ClonedPasswordHandler handler);
    void promptForClonedUserPasswordWithCompletion(std::function<void(bool verified)> completion);
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary);

    // The pane contract.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    bool wantsWindowLevelApplicationUI() const override { return true; }
    std::optional<std::string> windowLevelApplicationUIString() const override;
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override { return false; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<CreateDWAccountController> weakSelf();
    void refreshInstallUserState();
    void applyTexts();
    void setAccountType(CreateAccountType type);
    void checkClonedUserPassword(const std::shared_ptr<platform::ui::PasswordPanel>& panel, platform::Secret password,
                                 std::shared_ptr<ClonedPasswordHandler> handler);
    void finishClonedUserPrompt(bool verified, const std::shared_ptr<ClonedPasswordHandler>& handler);

    std::shared_ptr<LocalUserAccountManager> manager_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;
    std::shared_ptr<platform::ui::TextField> description_;
    std::shared_ptr<platform::ui::RadioGroup> accountTypeChoice_;
    std::shared_ptr<platform::ui::TextField> clonedDescription_;
    std::shared_ptr<platform::ui::TextField> usernameField_;
    std::shared_ptr<platform::ui::SecureTextField> passwordField_;
    std::shared_ptr<platform::ui::TextField> usernameInvalid_;
    std::shared_ptr<platform::ui::TextField> passwordInvalid_;
    std::vector<platform::ui::Subscription> subscriptions_;

    std::atomic<CreateAccountType> accountType_{CreateAccountType::Local};
    bool usernameValid_ = true;
    bool passwordValid_ = true;
    bool hasInstallUser_ = false;
    bool showCloneInterface_ = false;
    std::string installUserFullName_;
    int clonedPasswordAttempts_ = 0;
};
