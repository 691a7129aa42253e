#pragma once
// The cloud password re-prompt pane (kind CirrantReprompt): for a user who is
// already signed in (after an upgrade, say), it asks the account's password
// again through the account services' authentication assistant, with the
// account name fixed, and signs the cloud service in again. Set Up Later asks
// once for confirmation; skipping gives up cloud setup.
//
// Main thread; the back end's replies hop to it and are dropped once the pane
// is gone.

#include "cloudaccount/signin/CirrantSignInPaneBase.h"

#include <memory>
#include <string>

namespace platform::ui {
class TextField;
}

class CirrantLoginRepromptViewController : public CirrantSignInPaneBase {
public:
    static constexpr const char* kIdentifier = "CirrantLoginReprompt";
    static constexpr const char* kInterfaceName = "CirrantLoginRepromptView";
    static constexpr const char* kInstructionalLabel = "CirrantRepromptInstructions";
    static constexpr const char* kValidationErrorField = "CirrantRepromptValidationError";

    CirrantLoginRepromptViewController();

    std::shared_ptr<platform::ui::View> loadView() override;
    void willBecomeVisible() override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // The setup text with the signed-in account.
    std::string setupString() const;
    const std::string& signedInAccount() const { return signedInAccount_; }
    bool signedInSuccesfully() const { return signedInSuccesfully_; }
    bool didRebuke() const { return didRebuke_; }

private:
    void pressedDontUse();
    void startAuthentication();
    void authenticationFinished(platform::cloudaccounts::AssistantOutcome outcome) override;
    void authenticationCompleted(platform::cloudaccounts::AssistantOutcome outcome);
    void signInFailed(const std::string& description);
    void showSkipConfirmation();

    std::string signedInAccount_;
    bool signedInAccountTaken_ = false;
    bool signedInSuccesfully_ = false;
    bool offerSeekra_ = false;
    bool userOptsOut_ = false;
    bool didRebuke_ = false;
    std::shared_ptr<platform::ui::TextField> instructionalLabel_;
};
