#pragma once
// The sheet that asks for the password of an encrypted backup image and
// asks the scanner to open the image with it. The password is a secret held
// by the field only: it is handed to the scanner and cleared when the sheet
// closes, whichever way. A wrong password shows later, as the image's
// failed state.

#include "migration/source/SourceScanner.h"
#include "platform/ui/WindowController.h"

#include <memory>

namespace platform::ui {
class SecureTextField;
class TextField;
class Window;
}  // namespace platform::ui

class AuthenticatedMountWindowController : public platform::ui::WindowController {
public:
    // The interface file of the sheet.
    static constexpr const char* kInterfaceName = "AuthenticatedMountWindowView";
    static constexpr const char* kPasswordField = "Backup Password";
    static constexpr const char* kUnlockButton = "Unlock Backup";
    static constexpr const char* kCancelButton = "Cancel Unlock";

    AuthenticatedMountWindowController() : platform::ui::WindowController(kInterfaceName) {}
    ~AuthenticatedMountWindowController() override;
    // The sheet's builder: its message, password field, Unlock and Cancel.
    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

    // Shows the sheet on `window` for the image.
    void showForSystem(const SourceSystemPtr& lockedSystem, std::shared_ptr<SourceScanner> scanner,
                       platform::ui::Window* window);
    void pressedUnlock();
    void pressedCancel();
    void dismissWindow();

    SourceSystemPtr lockedSystem() const { return lockedSystem_; }
    bool isShown() const { return sheet_ != nullptr; }
    // Whether the field holds a password (tests: it never outlives the sheet).
    bool holdsPassword() const;

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override { return buildSheet(); }

private:
    std::shared_ptr<platform::ui::Window> buildSheet();

    SourceSystemPtr lockedSystem_;
    std::shared_ptr<SourceScanner> scanner_;
    platform::ui::Window* sheetWindow_ = nullptr;
    std::shared_ptr<platform::ui::Window> sheet_;
    std::shared_ptr<platform::ui::SecureTextField> passwordField_;
    std::shared_ptr<platform::ui::TextField> message_;
};
