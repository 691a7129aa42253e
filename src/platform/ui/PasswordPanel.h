#pragma once
// The system's password dialog: a message, one password field, OK and
// Cancel, shown as a sheet on a window. OK hands the typed password to the
// owner, who checks it and then either ends the dialog (end()) or keeps it
// with its failure state (showFailure(): the field is emptied and the
// failure text shown) for the next try. Cancel (or Escape) ends the dialog
// and hands back nothing. The password never leaves the field except
// through the answer.
//
// Main thread only. Make it with std::make_shared: a dialog that is shown
// keeps itself alive until it ends.

#include "platform/foundation/Secret.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Button;
class DialogSheetLayout;
class SecureTextField;
class TextField;
class Window;

class PasswordPanel : public std::enable_shared_from_this<PasswordPanel> {
public:
    struct Texts {
        std::string message;
        std::string placeholder;
        std::string failure;
        std::string okTitle;
        std::string cancelTitle;
    };
    // The typed password on OK; nothing on Cancel (the dialog has ended then).
    using Answer = std::function<void(std::optional<Secret> password)>;

    explicit PasswordPanel(Texts texts);
    ~PasswordPanel();

    void beginSheetModal(Window& parent, Answer answer);
    // The last password was wrong: ask again.
    void showFailure();
    // The password was right: the dialog goes away.
    void end();
    bool isShown() const { return shown_; }
    Window* window() const { return window_.get(); }

private:
    void build();
    void submit();
    void cancel();
    void setBusy(bool busy);

    Texts texts_;
    Answer answer_;
    std::unique_ptr<DialogSheetLayout> layout_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<SecureTextField> field_;
    std::shared_ptr<TextField> failure_;
    std::shared_ptr<Button> ok_;
    std::shared_ptr<Button> cancel_;
    Window* parent_ = nullptr;
    std::shared_ptr<PasswordPanel> keepAlive_;
    bool shown_ = false;
};

}  // namespace platform::ui
