#pragma once
// The sheet that collects what the migration needs to give incoming users
// disk-encryption access: the password of an existing administrator who
// holds a secure token (token-only mode) or of a user enabled for disk
// encryption, each asked in the system's password dialog and checked
// against the account; or, when this computer has no such user, the
// disk-encryption password itself. Accepted passwords go into the users'
// objects in memory (never logged); Continue closes the sheet and runs the
// completion once, Cancel closes it without.
//
// Asking one candidate: the dialog shows the prompt with the candidate's
// name; a wrong password asks again with the incorrect-password text, until
// it is right or the person cancels. A check that cannot be made (the
// directory gone or silent, an answer that is not text) also asks again,
// but three of those in a row end the asking as if cancelled. When the
// security service cannot create its password item the candidate stays as
// it was, Continue is not turned on, and the sheet says so.
//
// Main thread; the checks run on a global queue. Make it with make_shared.

#include "app/panes/PelwickSheetController.h"
#include "migration/customize/FDETableDelegate.h"
#include "platform/foundation/Secret.h"
#include "platform/migration/IncomingUser.h"
#include "platform/migration/LocalUser.h"
#include "platform/migration/ThisComputer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class PasswordPanel;
class SecureTextField;
class TableView;
class TextField;
class Window;
}  // namespace platform::ui

class FDEManagementViewController : public PelwickSheetController {
public:
    using User = std::shared_ptr<platform::migration::LocalUser>;
    // A password for a candidate; nothing and cancelled, or nothing and not
    // cancelled when it could not be asked (the item failed).
    using PasswordCallback = std::function<void(std::optional<platform::Secret> password, bool cancelled)>;

    static constexpr const char* kInterfaceName = "FDEManagement";
    static constexpr const char* kInstructionLabel = "FDE Instructions";
    static constexpr const char* kUserTable = "FDE Users";
    static constexpr const char* kDiskPasswordField = "FDE Disk Password";
    static constexpr const char* kAuthorizeDiskButton = "FDE Unlock Disk";
    static constexpr const char* kErrorLabel = "FDE Error";
    static constexpr const char* kContinueButton = "FDE Continue";
    static constexpr const char* kCancelButton = "FDE Cancel";
    // Prompt failures that are not a wrong password, in a row, that end the asking.
    static constexpr int kMaximumPromptFailures = 3;

    explicit FDEManagementViewController(std::shared_ptr<platform::migration::ThisComputer> computer);
    ~FDEManagementViewController() override;

    void setSimpleMode(bool simple) { simpleMode_ = simple; }
    bool simpleMode() const { return simpleMode_; }
    void setTokenOnlyMode(bool tokenOnly);
    bool tokenOnlyMode() const { return tokenOnlyMode_; }
    bool continueEnabled() const { return continueEnabled_; }
    bool diskPasswordOnly() const { return diskPasswordOnly_; }
    bool collectingDiskPassword() const { return diskPasswordOnly_; }
    const std::vector<User>& userList() const { return userList_; }
    std::string instructionText() const;
    static std::string passwordButtonLabel();
    // The accepted disk password; empty until then.
    const platform::Secret& fdePassword() const { return fdePassword_; }

    void showForIncomingUsers(std::vector<std::shared_ptr<platform::migration::IncomingUser>> incomingUsers,
                              platform::ui::Window& overWindow, std::function<void()> completionHandler);
    void pressedPasswordButton(const User& sender);
    void pressedAuthorizeDiskPassword();
    void pressedContinue();
    void pressedCancel();
    void retrieveAndValidatePasswordForAdmin(const User& admin, PasswordCallback callback);

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    struct Asking;
    std::shared_ptr<platform::ui::Window> buildSheet();
    void setContinueEnabled(bool enabled);
    void showError(const std::string& text);
    void askAgain(const std::shared_ptr<Asking>& asking, bool wrongPassword);
    void answered(const std::shared_ptr<Asking>& asking, std::optional<platform::Secret> password);
    void relayout();
    void dismissWindow();

    std::shared_ptr<platform::migration::ThisComputer> computer_;
    bool simpleMode_ = false;
    bool tokenOnlyMode_ = false;
    bool continueEnabled_ = false;
    bool diskPasswordOnly_ = false;
    std::vector<User> userList_;
    platform::Secret fdePassword_;
    std::vector<std::shared_ptr<platform::migration::IncomingUser>> incomingUsers_;
    platform::ui::Window* sheetWindow_ = nullptr;
    std::function<void()> completionHandler_;

    std::shared_ptr<FDETableDelegate> tableDelegate_;
    std::shared_ptr<platform::ui::TextField> instruction_;
    std::shared_ptr<platform::ui::TableView> userTable_;
    std::shared_ptr<platform::ui::SecureTextField> diskPasswordField_;
    std::shared_ptr<platform::ui::Button> authorizeDiskButton_;
    std::shared_ptr<platform::ui::TextField> error_;
    std::shared_ptr<platform::ui::Button> continueButton_;
    std::shared_ptr<platform::ui::PasswordPanel> panel_;
    std::function<void()> fit_;
};
