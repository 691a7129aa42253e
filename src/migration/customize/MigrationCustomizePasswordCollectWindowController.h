#pragma once
// The sheet that asks a new password for an incoming user whose password is
// not transferred: the password twice, checked against the password policy
// of a new local user and against the repetition. It closes only through a
// password that passes both; then the user's password and its temporary
// flag are written into the user object, and the callback runs once.
//
// The customization page holds one controller and reuses it for each user:
// every opening starts from empty fields. The typed passwords are Secrets in
// secure fields, never logged, and wiped when the sheet closes.
//
// Main thread only; make it with std::make_shared.

#include "app/panes/PelwickSheetController.h"
#include "platform/foundation/Secret.h"
#include "platform/migration/IncomingUser.h"
#include "platform/ui/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class SecureTextField;
class TextField;
class Window;
}  // namespace platform::ui

class MigrationCustomizePasswordCollectWindowController : public PelwickSheetController {
public:
    static constexpr const char* kInterfaceName = "MigrationCustomizePasswordCollect";
    static constexpr const char* kPasswordField = "Migration Password";
    static constexpr const char* kVerifyField = "Migration Verify Password";
    static constexpr const char* kTemporaryCheckbox = "Migration Password Is Temporary";
    static constexpr const char* kErrorLabel = "Migration Password Error";
    static constexpr const char* kInstructionLabel = "Migration Password Instructions";
    static constexpr const char* kSetPasswordButton = "Set Password";
    static constexpr const char* kPolicyPopover = "Migration Password Policy";

    // One entry of the password policy's verdict.
    struct PolicyEntry {
        std::string description;
        bool satisfied = false;
    };
    // The policy's entries for a new local user and a password; nothing when
    // the policy has no list at all.
    using PolicyCheck =
        std::function<std::optional<std::vector<PolicyEntry>>(const std::string& shortName, const platform::Secret&)>;

    // `policy` empty: the directory's password policy.
    explicit MigrationCustomizePasswordCollectWindowController(PolicyCheck policy = {});

    void collectPasswordForUser(std::shared_ptr<platform::migration::IncomingUser> user, platform::ui::Window& overWindow,
                                std::function<void()> callbackBlock);
    void controlTextDidEndEditing();
    void pressedSetpassword();

    const std::string& errorText() const { return errorText_; }
    const std::string& instructionText() const { return instructionText_; }
    const std::string& userShortName() const { return userShortName_; }
    bool passwordIsTemporary() const;

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);
    // The directory's policy as a list: one entry per rule it names.
    static std::optional<std::vector<PolicyEntry>> directoryPolicy(const std::string& shortName,
                                                                   const platform::Secret& password);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void setErrorText(std::string text);
    void showPolicy(const std::vector<PolicyEntry>& entries);
    void wipe();

    PolicyCheck policy_;
    std::shared_ptr<platform::migration::IncomingUser> user_;
    std::function<void()> callback_;
    platform::ui::Window* overWindow_ = nullptr;
    std::string userShortName_;
    std::string errorText_;
    std::string instructionText_;
    std::shared_ptr<platform::ui::TextField> instructionLabel_;
    std::shared_ptr<platform::ui::SecureTextField> passwordField_;
    std::shared_ptr<platform::ui::SecureTextField> verifyField_;
    std::shared_ptr<platform::ui::Button> temporaryCheckbox_;
    std::shared_ptr<platform::ui::TextField> errorLabel_;
    std::shared_ptr<platform::ui::TextField> policyPopover_;
    std::shared_ptr<platform::ui::Button> setPasswordButton_;
    std::function<void()> fit_;
    platform::ui::Subscription passwordWatch_;
};
