#pragma once
// The password prompt stand-in: a sheet over a window that asks for one
// password that belongs to no user (such as the disk's), with a message, a
// password field and two buttons, Cancel and OK. On OK the typed password
// goes to the check given when the prompt is made, which may answer later
// and from any thread (the service that knows the password is often another
// process): meanwhile the field is disabled and OK does nothing. A password the check
// accepts ends the prompt with it; a refused one is cleared and asked for
// again with a note, for as long as the person keeps trying. Cancel ends
// the prompt with nothing, also while a check is on its way.
//
// Main thread. The prompt keeps itself alive until it has ended; its
// completion runs exactly once.

#include "platform/foundation/Secret.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class DialogSheetLayout;
class SecureTextField;
class TextField;
class Window;
}  // namespace platform::ui

namespace platform::localauth {

class PasswordPrompt : public std::enable_shared_from_this<PasswordPrompt> {
public:
    // Accessibility identifiers of the prompt's controls.
    static constexpr const char* kPasswordField = "PasswordPromptField";
    static constexpr const char* kOKButton = "PasswordPromptOK";
    static constexpr const char* kCancelButton = "PasswordPromptCancel";
    static constexpr const char* kNote = "PasswordPromptNote";

    // Answers exactly once, on any thread.
    using Check = std::function<void(const Secret& password, std::function<void(bool accepted)> answer)>;
    using Completion = std::function<void(std::optional<Secret> password)>;

    // Nothing when no prompt can be shown (no message or no check).
    // `fieldName` is what a screen reader reads for the password field.
    static std::shared_ptr<PasswordPrompt> make(std::string message, std::string fieldName, Check check);
    PasswordPrompt(std::string message, std::string fieldName, Check check);
    ~PasswordPrompt();

    void beginSheetModalForWindow(ui::Window& window, Completion completion);
    std::shared_ptr<ui::Window> window() const { return window_; }

    // What a person does; the buttons call these.
    void confirm();
    void cancel();

private:
    void build();
    void end(std::optional<Secret> password);
    void checked(std::uint64_t check, std::shared_ptr<Secret> typed, bool accepted);
    void setChecking(bool checking);

    std::string message_;
    std::string fieldName_;
    Check check_;
    Completion completion_;
    std::shared_ptr<PasswordPrompt> keepAlive_;
    std::unique_ptr<ui::DialogSheetLayout> layout_;
    std::shared_ptr<ui::Window> window_;
    ui::Window* parent_ = nullptr;
    std::shared_ptr<ui::SecureTextField> password_;
    std::shared_ptr<ui::TextField> note_;
    // The check whose answer counts; an answer to an older one is dropped.
    std::uint64_t checks_ = 0;
    bool checking_ = false;
};

}  // namespace platform::localauth
