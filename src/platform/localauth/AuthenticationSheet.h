#pragma once
// The local-authentication sheet stand-in: a sheet over a window that asks
// for a user's password. It shows a title, the user name (editable or not),
// a password field and two buttons, Cancel and OK. On OK it resolves the
// user id of the name (the directory's full name, then short name; 0 when
// unknown), stores the typed password in its context, and asks its delegate
// (unverifiedDataEntered), which may answer later and from any thread (the
// check is another process's): meanwhile the password field is disabled and
// OK does nothing. A reply of 2 ends the sheet with success, any other reply
// keeps it up with the password cleared and a note. Cancel ends it without
// success, also while a reply is on its way (which is then dropped). With
// administratorsOnly, a user who is not an administrator is refused before
// the delegate is asked.
//
// Main thread; replies are brought to it through the run loop. The sheet
// keeps itself alive until it has ended; its completion runs exactly once.

#include "platform/foundation/Error.h"
#include "platform/localauth/AuthenticationContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Button;
class SecureTextField;
class TextField;
class Window;
}  // namespace platform::ui

namespace platform::localauth {

class AuthenticationSheet : public std::enable_shared_from_this<AuthenticationSheet> {
public:
    static constexpr const char* kErrorDomain = "platform.localauth";
    enum ErrorCode : std::int64_t { UserCancel = 1 };
    // Accessibility identifiers of the sheet's controls.
    static constexpr const char* kUserNameField = "LocalAuthUserName";
    static constexpr const char* kPasswordField = "LocalAuthPassword";
    static constexpr const char* kOKButton = "LocalAuthOK";
    static constexpr const char* kCancelButton = "LocalAuthCancel";

    struct Configuration {
        std::string title;
        std::optional<std::string> userName;
        bool userNameEditable = false;
        bool administratorsOnly = false;
    };
    // The typed credential goes to the delegate with the resolved uid; it
    // replies once, on any thread: 2 to accept, 1 to refuse.
    using Reply = std::function<void(int reply)>;
    using Delegate = std::function<void(std::uint32_t uid, AuthenticationContext& context, Reply reply)>;
    using Completion = std::function<void(bool success, std::optional<Error> error)>;

    static std::shared_ptr<AuthenticationSheet> make(Configuration configuration, Delegate delegate);

    void beginSheetModalForWindow(ui::Window& window, Completion completion);
    // The sheet's window while it is up.
    std::shared_ptr<ui::Window> window() const { return window_; }

    // What a person does; the buttons call these.
    void confirm();
    void cancel();

    explicit AuthenticationSheet(Configuration configuration, Delegate delegate);

private:
    void build();
    void end(bool success);
    void answered(std::uint64_t check, int reply);
    void setChecking(bool checking);

    Configuration configuration_;
    Delegate delegate_;
    AuthenticationContext context_;
    Completion completion_;
    std::shared_ptr<AuthenticationSheet> keepAlive_;
    std::shared_ptr<ui::Window> window_;
    ui::Window* parent_ = nullptr;
    std::shared_ptr<ui::TextField> userName_;
    std::shared_ptr<ui::SecureTextField> password_;
    std::shared_ptr<ui::TextField> note_;
    // The check whose reply counts; a reply to an older one is dropped.
    std::uint64_t checks_ = 0;
    bool checking_ = false;
};

}  // namespace platform::localauth
