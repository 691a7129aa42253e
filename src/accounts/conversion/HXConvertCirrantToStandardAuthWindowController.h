#pragma once
// The sheet that gives a user a login password of its own, apart from the
// cloud-account password: the user types the new password twice (and a
// hint), the sheet checks them against each other and against the cloud
// password, checks the current password with the per-user agent when the
// caller had none to give, and then has the agent either convert the account
// to a standard login password or change its password.
//
// Four entry points, one per situation (see each). Each builds one
// controller, begins its window as a sheet on the given window and calls the
// completion exactly once, on the main thread, when the sheet has ended.
// The two that answer a password answer it only when the agent changed the
// password; after a refused change or a cancel they answer nothing.
//
// Main thread only; the current password is checked with the agent off the
// main thread, and the agent's replies, on any thread, are brought back to
// the main queue. Passwords stay in Secrets and are wiped
// when the sheet ends.

#include "platform/foundation/Secret.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXUAProtocol;

namespace platform::ui {
class Button;
class SecureTextField;
class TextField;
class Window;
}  // namespace platform::ui

class HXConvertCirrantToStandardAuthWindowController
    : public std::enable_shared_from_this<HXConvertCirrantToStandardAuthWindowController> {
public:
    static constexpr const char* kInterfaceName = "HXConvertCirrantToStandardAuthWindow";

    using SuccessCompletion = std::function<void(bool success)>;
    using PasswordCompletion = std::function<void(std::optional<platform::Secret> changedPassword)>;
    using ParentWindow = std::shared_ptr<platform::ui::Window>;
    using Agent = std::shared_ptr<HXUAProtocol>;

    // The cloud password is the login password: convert to a separate one.
    // Without the cloud password the user types the current one.
    static void presentConvertToStandardAuthForWindow(const ParentWindow& window,
                                                      std::optional<platform::Secret> cirrantPassword,
                                                      const Agent& agent, std::uint32_t uid,
                                                      SuccessCompletion completion);
    // The login password duplicates the cloud password: change it.
    static void presentChangeDuplicatedPasswordWindow(const ParentWindow& window,
                                                      std::optional<platform::Secret> cirrantPassword,
                                                      const Agent& agent, std::uint32_t uid,
                                                      PasswordCompletion completion);
    // The login password is empty: change it from the empty password.
    static void presentChangeEmptyPasswordWindow(const ParentWindow& window, std::optional<platform::Secret> cirrantPassword,
                                                 const Agent& agent, std::uint32_t uid, PasswordCompletion completion);
    // An alert asks first; Cancel there answers NO, otherwise the conversion sheet.
    static void presentDisableCirrantAndCirrantAsLoginForWindow(const ParentWindow& window,
                                                                std::optional<platform::Secret> cirrantPassword,
                                                                const Agent& agent, std::uint32_t uid,
                                                                SuccessCompletion completion);

    HXConvertCirrantToStandardAuthWindowController();
    ~HXConvertCirrantToStandardAuthWindowController();

    // Builds the sheet's window (once).
    platform::ui::Window& window();
    void windowDidLoad();
    // The action button, and Escape.
    void useSeparatePasswordPressed();
    void cancelPressed();

    bool proceedButtonEnabled() const;
    bool success() const { return success_; }
    bool showOldPasswordEntry() const { return showOldPasswordEntry_; }
    bool showOldPasswordError() const { return showOldPasswordError_; }
    bool disableControls() const { return disableControls_; }
    const std::optional<std::string>& passwordsDoNotMatchErrorString() const { return passwordsDoNotMatchErrorString_; }

private:
    struct Setup {
        const char* titleKey;
        const char* descriptionKey;
        const char* buttonKey;
        bool showOldPasswordEntry;
        bool nonCirrantPasswordChange;
    };
    static std::shared_ptr<HXConvertCirrantToStandardAuthWindowController> make(
        const Setup& setup, std::optional<platform::Secret> cirrantPassword, const Agent& agent, std::uint32_t uid);
    void beginSheet(const ParentWindow& parent, std::function<void()> ended);
    void endSheet();
    void refresh();
    void validated(bool valid);
    void _changeToStandardAuth();
    void _changePassword();
    void changeReplied(const char* what, bool success);
    platform::Secret cirrantPassword() const;
    // The new password, when the agent took it.
    std::optional<platform::Secret> changedPasswordIfChanged() const;
    void wipe();

    std::optional<platform::Secret> givenCirrantPassword_;
    platform::Secret oldPassword_;
    std::uint32_t uid_ = 0;
    bool nonCirrantPasswordChange_ = false;
    bool success_ = false;
    Agent hxuseragent_;
    std::string sheetTitle_;
    std::string sheetDescription_;
    std::string buttonTitle_;
    std::optional<std::string> passwordsDoNotMatchErrorString_;
    bool disableControls_ = false;
    bool showOldPasswordEntry_ = false;
    bool showOldPasswordError_ = false;
    bool ended_ = false;

    std::shared_ptr<platform::ui::Window> changeToNormalLoginPasswordSheet_;
    std::weak_ptr<platform::ui::Window> parent_;
    std::shared_ptr<platform::ui::SecureTextField> oldPasswordField_;
    std::shared_ptr<platform::ui::TextField> oldPasswordError_;
    std::shared_ptr<platform::ui::SecureTextField> changedPasswordField_;
    std::shared_ptr<platform::ui::SecureTextField> verifyPasswordField_;
    std::shared_ptr<platform::ui::TextField> passwordHintField_;
    std::shared_ptr<platform::ui::TextField> errorLabel_;
    std::shared_ptr<platform::ui::Button> proceedButton_;
    std::vector<platform::ui::Subscription> subscriptions_;
    std::shared_ptr<HXConvertCirrantToStandardAuthWindowController> keepAlive_;
};
