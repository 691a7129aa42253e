#pragma once
// Asks for this computer's login password when data protection needs it
// (status 2): the agent checks it (throttled, as the user's password always
// is) and only a confirmed password is given to data protection; its answer
// goes through the shared dispatch. A wrong password shows the incorrect
// note and empties the field; typing hides the note. There is no limit on
// the attempts here: the agent's throttle slows guessing.
//
// Main thread; the check runs off it and is bounded (kHXReplyWait, then
// taken as wrong). The password lives only in the secure field and the
// calls that carry it.

#include "cloudaccount/vexa/VexaViewControllerBase.h"
#include "platform/ui/Subscription.h"

namespace platform::ui {
class ProgressIndicator;
class SecureTextField;
class TextField;
}  // namespace platform::ui

class VexaLocalSecretViewController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "VexaLocalSecretView";
    static constexpr const char* kIdentifier = "VexaLocalSecret";
    static constexpr const char* kPasswordField = "VexaLocalSecretPassword";
    static constexpr const char* kIncorrectPasswordLabel = "VexaLocalSecretIncorrectPassword";
    static constexpr const char* kComputerNameLabel = "VexaLocalSecretComputerName";
    static constexpr const char* kSpinner = "VexaLocalSecretSpinner";

    VexaLocalSecretViewController();

    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;

    bool showPasswordError() const { return showPasswordError_; }
    bool showSpinner() const { return showSpinner_; }
    bool textFieldEnabled() const { return textFieldEnabled_; }
    // The computer's name as the platform keeps it.
    static std::string thisKivoName();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void setShowPasswordError(bool show);
    void setShowSpinner(bool show);
    void setTextFieldEnabled(bool enabled);
    void passwordRefused(NavigationHandler handler);

    bool showPasswordError_ = false;
    bool showSpinner_ = false;
    bool textFieldEnabled_ = true;
    std::shared_ptr<platform::ui::SecureTextField> passwordTextField_;
    std::shared_ptr<platform::ui::TextField> incorrectPasswordTextField_;
    std::shared_ptr<platform::ui::TextField> computerNameLabel_;
    std::shared_ptr<platform::ui::ProgressIndicator> spinner_;
    platform::ui::Subscription typing_;
};
