/*
 * Asks for the password of an encrypted backup image in a sheet and hands it to the scanner.
 * showForSystem() remembers the image, scanner and window, gets the shared sheet (built by
 * buildSheet() on first use) and resets its text and field. Unlock passes the secret on and Cancel
 * does not, but both end in dismissWindow(), which empties the field and drops the image and
 * scanner. The scanner's answer is not awaited here.
 */
#include "migration/source/AuthenticatedMountWindowController.h"

#include "migration/source/SourceStrings.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

namespace {
constexpr double kWidth = 420;
}

// Covers a controller destroyed while its sheet is still up, when dismissWindow() has not emptied
// the field.
AuthenticatedMountWindowController::~AuthenticatedMountWindowController() {
    if (passwordField_) passwordField_->clear();
}

std::shared_ptr<ui::Window> AuthenticatedMountWindowController::buildWindow(ui::WindowController& owner) {
    auto* controller = dynamic_cast<AuthenticatedMountWindowController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

// Sets message_ and passwordField_ as a side effect, which showForSystem() relies on once it has
// the window.
std::shared_ptr<ui::Window> AuthenticatedMountWindowController::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, SourceStrings::localized("BACKUP_SOURCE_UNLOCK_TITLE"));
    message_ = ui::TextField::wrappingLabel(SourceStrings::formatted(
        "BACKUP_SOURCE_UNLOCK_MESSAGE", {lockedSystem_ ? lockedSystem_->displayName : std::string()}));
    layout->column().addArrangedSubview(message_);
    passwordField_ = std::make_shared<ui::SecureTextField>();
    passwordField_->accessibilityIdentifier.set(kPasswordField);
    passwordField_->accessibilityLabel.set(SourceStrings::localized("BACKUP_SOURCE_PASSWORD_LABEL"));
    layout->column().addArrangedSubview(passwordField_);
    // The buttons hold the controller weakly: it owns the sheet they sit in, so a strong capture
    // would make a cycle and neither would be freed.
    std::weak_ptr<AuthenticatedMountWindowController> weak =
        std::static_pointer_cast<AuthenticatedMountWindowController>(shared_from_this());
    auto unlock = std::make_shared<ui::Button>(SourceStrings::localized("BACKUP_SOURCE_UNLOCK_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pressedUnlock();
    });
    unlock->accessibilityIdentifier.set(kUnlockButton);
    auto cancel = std::make_shared<ui::Button>(SourceStrings::localized("CANCEL_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pressedCancel();
    });
    cancel->accessibilityIdentifier.set(kCancelButton);
    layout->addButtons(unlock, cancel);
    layout->fitToContent();
    return layout->window();
}

void AuthenticatedMountWindowController::showForSystem(const SourceSystemPtr& lockedSystem,
                                                       std::shared_ptr<SourceScanner> scanner, ui::Window* window) {
    // An earlier showing must be closed before the new values are stored, because dismissWindow()
    // resets lockedSystem_ and scanner_.
    if (sheet_) dismissWindow();
    lockedSystem_ = lockedSystem;
    scanner_ = std::move(scanner);
    sheetWindow_ = window;
    // Made once, the first time; each showing names its image and starts empty.
    sheet_ = sharedWindow();
    // message_ is set in the same build as passwordField_, so this check covers both.
    if (!sheet_ || !passwordField_) return;
    // The window is reused, so its text still names the image of the previous showing until it is
    // set again.
    message_->stringValue.set(
        SourceStrings::formatted("BACKUP_SOURCE_UNLOCK_MESSAGE", {lockedSystem_ ? lockedSystem_->displayName : std::string()}));
    passwordField_->clear();
    if (sheetWindow_) sheetWindow_->beginSheet(sheet_);
}

void AuthenticatedMountWindowController::pressedUnlock() {
    // The secret must be read before dismissWindow(), which clears the field and lets go of the
    // image and scanner.
    if (lockedSystem_ && scanner_ && passwordField_) scanner_->mountWithCredentials(lockedSystem_, passwordField_->secret());
    dismissWindow();
}

void AuthenticatedMountWindowController::pressedCancel() { dismissWindow(); }

void AuthenticatedMountWindowController::dismissWindow() {
    // Ends the sheet only if it is the one attached, so another sheet on the same window stays
    // open.
    if (sheetWindow_ && sheet_ && sheetWindow_->attachedSheet() == sheet_.get()) sheetWindow_->endSheet(*sheet_, 0);
    if (passwordField_) passwordField_->clear();
    sheet_.reset();
    lockedSystem_.reset();
    scanner_.reset();
}

// False as well before the first showing, when there is no field yet.
bool AuthenticatedMountWindowController::holdsPassword() const { return passwordField_ && !passwordField_->isEmpty(); }
