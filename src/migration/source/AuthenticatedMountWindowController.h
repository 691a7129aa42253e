#pragma once
// The sheet that asks for the password of an encrypted backup image and
// asks the scanner to open the image with it. The password is a secret held
// by the field only: it is handed to the scanner and cleared when the sheet
// closes, whichever way. A wrong password shows later, as the image's
// failed state.

#include "migration/source/SourceScanner.h"

#include <memory>

namespace platform::ui {
class SecureTextField;
class Window;
}  // namespace platform::ui

class AuthenticatedMountWindowController : public std::enable_shared_from_this<AuthenticatedMountWindowController> {
public:
    static constexpr const char* kPasswordField = "Backup Password";
    static constexpr const char* kUnlockButton = "Unlock Backup";
    static constexpr const char* kCancelButton = "Cancel Unlock";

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

private:
    std::shared_ptr<platform::ui::Window> buildSheet();

    SourceSystemPtr lockedSystem_;
    std::shared_ptr<SourceScanner> scanner_;
    platform::ui::Window* sheetWindow_ = nullptr;
    std::shared_ptr<platform::ui::Window> sheet_;
    std::shared_ptr<platform::ui::SecureTextField> passwordField_;
};
