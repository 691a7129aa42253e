/*
 * Shows a sheet in which the user picks a new login password, and has the user agent make the
 * change. The static present functions configure a controller through make() and hand it to
 * beginSheet(), which keeps it alive until the sheet ends. Pressing the button runs
 * useSeparatePasswordPressed(), then validated() if the current password was typed, then one of
 * the two change calls, whose reply reaches changeReplied() and ends the sheet. The caller's
 * completion reads the result before wipe() clears the passwords. State is handled on the main
 * thread; agent replies hop back to it.
 */
#include "accounts/conversion/HXConvertCirrantToStandardAuthWindowController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLevel.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>

using Controller = HXConvertCirrantToStandardAuthWindowController;

namespace {

constexpr double kSheetWidth = 420;
constexpr double kMargin = 20;
constexpr double kShownPriority = 999;
constexpr double kHiddenPriority = 1;

const char* verdict(bool success) { return success ? "success" : "failure"; }

}  // namespace

Controller::HXConvertCirrantToStandardAuthWindowController() = default;

// A controller whose sheet was never shown still holds the given password, so the destructor wipes
// as well.
Controller::~HXConvertCirrantToStandardAuthWindowController() { wipe(); }

// MARK: - The four entry points

std::shared_ptr<Controller> Controller::make(const Setup& setup, std::optional<platform::Secret> cirrantPassword,
                                             const Agent& agent, std::uint32_t uid) {
    // Must be owned by a shared_ptr: window() and beginSheet() take weak and shared references to
    // the controller from itself.
    auto controller = std::make_shared<Controller>();
    controller->givenCirrantPassword_ = std::move(cirrantPassword);
    controller->hxuseragent_ = agent;
    controller->uid_ = uid;
    controller->sheetTitle_ = PelwickStrings::localizedOrEmpty(setup.titleKey);
    controller->sheetDescription_ = PelwickStrings::localizedOrEmpty(setup.descriptionKey);
    controller->buttonTitle_ = PelwickStrings::localizedOrEmpty(setup.buttonKey);
    controller->showOldPasswordEntry_ = setup.showOldPasswordEntry;
    controller->nonCirrantPasswordChange_ = setup.nonCirrantPasswordChange;
    return controller;
}

void Controller::presentConvertToStandardAuthForWindow(const ParentWindow& window,
                                                       std::optional<platform::Secret> cirrantPassword,
                                                       const Agent& agent, std::uint32_t uid,
                                                       SuccessCompletion completion) {
    platform::onMainThread([=, cirrantPassword = std::move(cirrantPassword)]() mutable {
        // Decided before the password is moved away in the next statement. Without a given
        // password the sheet shows the current-password row and has the agent check what is typed
        // there.
        const bool typed = !cirrantPassword.has_value();
        auto controller = make({"PASSWORD_SWITCH_FROM_CIRRANT_AS_LOGIN_TITLE", "PASSWORD_SWITCH_FROM_CIRRANT_AS_LOGIN",
                                "USE_SEPARATE_PASSWORD", typed, false},
                               std::move(cirrantPassword), agent, uid);
        // A raw pointer is enough: the sheet's end handler in beginSheet() holds the controller,
        // and without a parent window the completion runs while the local shared_ptr still lives.
        auto* raw = controller.get();
        controller->beginSheet(window, [raw, completion] { completion(raw->success()); });
    });
}

void Controller::presentChangeDuplicatedPasswordWindow(const ParentWindow& window,
                                                       std::optional<platform::Secret> cirrantPassword,
                                                       const Agent& agent, std::uint32_t uid,
                                                       PasswordCompletion completion) {
    platform::onMainThread([=, cirrantPassword = std::move(cirrantPassword)]() mutable {
        // No current-password row and no agent check: the password given by the caller goes
        // straight into _changeToStandardAuth(). The completion gets the new password rather than
        // a bool, or nothing if no change was made.
        auto controller = make({"PASSWORD_SWITCH_FROM_CIRRANT_AS_LOGIN_TITLE", "PASSWORD_CANT_DUPLICATE_CIRRANT",
                                "USE_SEPARATE_PASSWORD", false, false},
                               std::move(cirrantPassword), agent, uid);
        auto* raw = controller.get();
        controller->beginSheet(window, [raw, completion] { completion(raw->changedPasswordIfChanged()); });
    });
}

void Controller::presentChangeEmptyPasswordWindow(const ParentWindow& window, std::optional<platform::Secret> cirrantPassword,
                                                  const Agent& agent, std::uint32_t uid,
                                                  PasswordCompletion completion) {
    platform::onMainThread([=, cirrantPassword = std::move(cirrantPassword)]() mutable {
        auto controller = make({"PASSWORD_SWITCH_FROM_EMPTY_TITLE", "PASSWORD_SWITCH_FROM_EMPTY_MESSAGE",
                                "CHANGE_PASSWORD", false, true},
                               std::move(cirrantPassword), agent, uid);
        // The old password sent by _changePassword() is the empty one. The Cirrant password given
        // here serves only for the checks in the sheet, which refuse a new password equal to it.
        controller->oldPassword_ = platform::Secret();
        auto* raw = controller.get();
        controller->beginSheet(window, [raw, completion] { completion(raw->changedPasswordIfChanged()); });
    });
}

void Controller::presentDisableCirrantAndCirrantAsLoginForWindow(const ParentWindow& window,
                                                                 std::optional<platform::Secret> cirrantPassword,
                                                                 const Agent& agent, std::uint32_t uid,
                                                                 SuccessCompletion completion) {
    platform::onMainThread([=, cirrantPassword = std::move(cirrantPassword)]() mutable {
        if (!window) return completion(false);
        auto alert = std::make_shared<platform::ui::Alert>();
        alert->setAlertStyle(platform::ui::AlertStyle::Warning);
        // The order of the buttons matters: the stop button is added first, so it is the one
        // reported as AlertFirstButton below.
        alert->addButton(PelwickStrings::localizedOrEmpty("STOP_USING_CIRRANT"));
        alert->addButton(PelwickStrings::localizedOrEmpty("CANCEL_BUTTON"));
        alert->setMessageText(PelwickStrings::localizedOrEmpty("STOP_USING_CIRRANT_TITLE"));
        alert->setInformativeText(PelwickStrings::localizedOrEmpty("STOP_USING_CIRRANT_DESCRIPTION"));
        alert->window().canBecomeVisibleWithoutLogin.set(true);
        // Kept behind a shared_ptr so that the handlers, which are not mutable, can still move the
        // password out; copies of them share the one Secret.
        auto password = std::make_shared<std::optional<platform::Secret>>(std::move(cirrantPassword));
        alert->beginSheetModal(*window, [=](long answer) {
            if (answer != platform::ui::ModalResponse::AlertFirstButton) return completion(false);
            // The sheet follows once the alert has gone.
            platform::DispatchQueue::main()->async([=] {
                presentConvertToStandardAuthForWindow(window, std::move(*password), agent, uid, completion);
            });
        });
    });
}

// MARK: - The sheet

platform::ui::Window& Controller::window() {
    using namespace platform::ui;
    if (changeToNormalLoginPasswordSheet_) return *changeToNormalLoginPasswordSheet_;
    auto sheet = std::make_shared<Window>(Rect{0, 0, kSheetWidth, 300}, Titled);
    sheet->accessibilityIdentifier.set(kInterfaceName);
    sheet->accessibilityLabel.set(sheetTitle_);
    sheet->level.set(WindowLevel::ModalPanel);
    sheet->canBecomeVisibleWithoutLogin.set(true);
    auto content = sheet->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(sheetTitle_);

    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    auto title = TextField::wrappingLabel(sheetTitle_);
    title->font.set(Font::bold(13));
    title->accessibilityIdentifier.set("sheetTitle");
    column->addArrangedSubview(title);
    auto description = TextField::wrappingLabel(sheetDescription_);
    description->accessibilityIdentifier.set("sheetDescription");
    column->addArrangedSubview(description);

    auto secureField = [&](const char* identifier, const char* placeholderKey) {
        auto field = std::make_shared<SecureTextField>();
        field->editable.set(true);
        field->accessibilityIdentifier.set(identifier);
        field->placeholder.set(PelwickStrings::localizedOrEmpty(placeholderKey));
        field->accessibilityLabel.set(PelwickStrings::localizedOrEmpty(placeholderKey));
        column->addArrangedSubview(field);
        return field;
    };
    oldPasswordField_ = secureField("oldPassword", "CURRENT_PASSWORD_PLACEHOLDER");
    oldPasswordError_ = TextField::wrappingLabel(PelwickStrings::localizedOrEmpty("CURRENT_PASSWORD_INCORRECT"));
    oldPasswordError_->accessibilityIdentifier.set("oldPasswordError");
    column->addArrangedSubview(oldPasswordError_);
    changedPasswordField_ = secureField("changedPassword", "PASSWORD_PLACEHOLDER");
    verifyPasswordField_ = secureField("verifyPassword", "VERIFY_PLACEHOLDER");
    errorLabel_ = TextField::wrappingLabel(std::string());
    errorLabel_->accessibilityIdentifier.set("passwordsDoNotMatchError");
    column->addArrangedSubview(errorLabel_);
    passwordHintField_ = std::make_shared<TextField>();
    passwordHintField_->editable.set(true);
    passwordHintField_->accessibilityIdentifier.set("passwordHint");
    passwordHintField_->placeholder.set(PelwickStrings::localizedOrEmpty("HINT_PLACEHOLDER"));
    passwordHintField_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("HINT_PLACEHOLDER"));
    column->addArrangedSubview(passwordHintField_);

    // The button and the field subscriptions belong to the controller; a strong reference in their
    // handlers would form a cycle and keep the controller from being destroyed.
    std::weak_ptr<Controller> weak = weak_from_this();
    proceedButton_ = std::make_shared<Button>(buttonTitle_, [weak](Control&) {
        if (auto self = weak.lock()) self->useSeparatePasswordPressed();
    });
    proceedButton_->accessibilityIdentifier.set("useSeparatePassword");
    proceedButton_->keyEquivalent.set("\r");
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->distribution.set(StackDistribution::GravityAreas);
    row->insertView(proceedButton_, 0, StackGravity::Trailing);
    column->addArrangedSubview(row);
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));

    for (auto* field : {oldPasswordField_.get(), changedPasswordField_.get(), verifyPasswordField_.get()})
        subscriptions_.push_back(field->textDidChange.connect([weak] {
            if (auto self = weak.lock()) self->refresh();
        }));
    // Assigned before windowDidLoad(), because refresh() returns early while this pointer is null.
    // Measuring comes after both, when the hidden rows and the error texts are settled.
    changeToNormalLoginPasswordSheet_ = sheet;
    windowDidLoad();
    // Measured at 420 - 2 * 20 = 380 wide. A column 200 high then gives a sheet of 420 by 240.
    const Size fit = column->sizeThatFits({kSheetWidth - 2 * kMargin, 0});
    Rect f = sheet->frame();
    f.size = {kSheetWidth, fit.height + 2 * kMargin};
    sheet->frame.set(f);
    return *sheet;
}

void Controller::windowDidLoad() {
    // The two layout priorities of the current-password row, as one choice: shown or not.
    const double shown = showOldPasswordEntry_ ? kShownPriority : kHiddenPriority;
    oldPasswordField_->hidden.set(shown == kHiddenPriority);
    refresh();
}

// Brings the controls in line with the state members; callers change the members first and then
// call this. It returns without effect before window() has stored the sheet, when the controls may
// still be null.
void Controller::refresh() {
    if (!changeToNormalLoginPasswordSheet_) return;
    oldPasswordError_->hidden.set(!showOldPasswordError_);
    errorLabel_->stringValue.set(passwordsDoNotMatchErrorString_.value_or(std::string()));
    errorLabel_->hidden.set(!passwordsDoNotMatchErrorString_);
    for (auto* field : {oldPasswordField_.get(), changedPasswordField_.get(), verifyPasswordField_.get()})
        field->enabled.set(!disableControls_);
    passwordHintField_->enabled.set(!disableControls_);
    proceedButton_->enabled.set(!disableControls_ && proceedButtonEnabled());
}

// The current password comes from the field when its row is shown, otherwise from the caller. A
// missing one reads as empty, which proceedButtonEnabled() does not accept.
platform::Secret Controller::cirrantPassword() const {
    if (showOldPasswordEntry_) return oldPasswordField_ ? oldPasswordField_->secret() : platform::Secret();
    return givenCirrantPassword_.value_or(platform::Secret());
}

bool Controller::proceedButtonEnabled() const {
    if (!changedPasswordField_) return false;
    return !changedPasswordField_->isEmpty() && !verifyPasswordField_->isEmpty() && !cirrantPassword().empty();
}

void Controller::beginSheet(const ParentWindow& parent, std::function<void()> ended) {
    // The caller's handler runs even when no sheet can be shown. No field exists then, so
    // changedPasswordIfChanged() gives nothing.
    if (!parent) return ended();
    auto& sheet = window();
    parent_ = parent;
    // The present functions drop their own reference on return, so the controller holds itself
    // while the sheet is up. The cycle must be broken by the reset in the end handler, or the
    // controller would never be freed.
    keepAlive_ = shared_from_this();
    auto self = keepAlive_;
    parent->beginSheet(changeToNormalLoginPasswordSheet_, [self, ended = std::move(ended)](long) {
        // ended() comes first: the completion reads the new password from the field that wipe()
        // then clears. The reset waits for a later turn of the main queue, so that reference is
        // not dropped in the middle of ending the sheet.
        ended();
        self->wipe();
        platform::DispatchQueue::main()->async([self] { self->keepAlive_.reset(); });
    });
    sheet.makeFirstResponder(showOldPasswordEntry_ ? static_cast<platform::ui::Responder*>(oldPasswordField_.get())
                                                   : changedPasswordField_.get());
}

void Controller::endSheet() {
    if (ended_) return;
    ended_ = true;
    if (auto parent = parent_.lock()) parent->endSheet(*changeToNormalLoginPasswordSheet_, platform::ui::ModalResponse::OK);
}

// MARK: - Acting

void Controller::useSeparatePasswordPressed() {
    // disableControls_ stays set while a request is out, so a second press cannot start another
    // change.
    if (disableControls_ || !proceedButtonEnabled()) return;
    passwordsDoNotMatchErrorString_.reset();
    showOldPasswordError_ = false;
    const auto& changed = changedPasswordField_->secret();
    if (changed != verifyPasswordField_->secret()) {
        passwordsDoNotMatchErrorString_ = PelwickStrings::localizedOrEmpty("PASSWORDS_DO_NOT_MATCH");
        return refresh();
    }
    // Tested after the match, so two different entries are reported as a mismatch even when one
    // equals the Cirrant password. Both refusals return before the controls are disabled, and the
    // user can edit and try again.
    if (changed == cirrantPassword()) {
        passwordsDoNotMatchErrorString_ = PelwickStrings::localizedOrEmpty("PASSWORD_DUPLICATE_OF_CIRRANT");
        return refresh();
    }
    disableControls_ = true;
    refresh();
    if (!showOldPasswordEntry_) return nonCirrantPasswordChange_ ? _changePassword() : _changeToStandardAuth();
    // Without an agent the check counts as failed, which shows the current-password error and
    // enables the controls again.
    if (!hxuseragent_) return validated(false);
    // The agent's check blocks its caller until the agent answers: it runs
    // off the main thread, and the verdict comes back to it.
    std::weak_ptr<Controller> weak = weak_from_this();
    auto agent = hxuseragent_;
    // Copied out of the field here on the main thread, so the background block never touches a
    // control.
    auto current = std::make_shared<platform::Secret>(cirrantPassword());
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, agent, current] {
        agent->validateUserPassword(*current, [weak](bool valid) {
            platform::DispatchQueue::main()->async([weak, valid] {
                if (auto self = weak.lock()) self->validated(valid);
            });
        });
    });
}

// A rejected current password keeps the sheet open with the error shown, while a valid one leaves
// the controls disabled until the change is answered.
void Controller::validated(bool valid) {
    HXLOGF_AT("useSeparatePasswordPressed:", "validated user {} password: {}", uid_, verdict(valid));
    if (!valid) {
        showOldPasswordError_ = true;
        disableControls_ = false;
        return refresh();
    }
    nonCirrantPasswordChange_ ? _changePassword() : _changeToStandardAuth();
}

// Reads the fields again rather than taking parameters. They were disabled before the check began,
// so the values are those that were checked.
void Controller::_changeToStandardAuth() {
    if (!hxuseragent_) return changeReplied("Change user {} to standard auth: {}", false);
    std::weak_ptr<Controller> weak = weak_from_this();
    hxuseragent_->changeUserToStandardAuthWithCirrantPassword(
        cirrantPassword(), changedPasswordField_->secret(), passwordHintField_->stringValue(), [weak](bool success) {
            platform::onMainThread([weak, success] {
                if (auto self = weak.lock()) self->changeReplied("Change user {} to standard auth: {}", success);
            });
        });
}

void Controller::_changePassword() {
    if (!hxuseragent_) return changeReplied("Change user {} password: {}", false);
    // The reply hops to the main thread before touching state, and is dropped if the controller
    // has gone by then.
    std::weak_ptr<Controller> weak = weak_from_this();
    hxuseragent_->changeUserPasswordWithOldPassword(
        oldPassword_, changedPasswordField_->secret(), passwordHintField_->stringValue(), [weak](bool success) {
            platform::onMainThread([weak, success] {
                if (auto self = weak.lock()) self->changeReplied("Change user {} password: {}", success);
            });
        });
}

// The text in what has two places, for the uid and the verdict, and needs fmt::runtime because it
// is not a constant here. For uid 501 and true, _changePassword() logs "Change user 501 password:
// success". success_ must be set before endSheet(), since the completion depends on it; the sheet
// closes after a failure too.
void Controller::changeReplied(const char* what, bool success) {
    success_ = success;
    HXLOG_AT(nonCirrantPasswordChange_ ? "_changePassword" : "_changeToStandardAuth",
             fmt::format(fmt::runtime(what), uid_, verdict(success)));
    disableControls_ = false;
    refresh();
    endSheet();
}

void Controller::cancelPressed() { endSheet(); }

std::optional<platform::Secret> Controller::changedPasswordIfChanged() const {
    // A refused change or a cancel leaves the old password in place: there is no new one to hand on.
    if (!success_ || !changedPasswordField_) return std::nullopt;
    return changedPasswordField_->secret();
}

// Runs after the sheet and again on destruction. The fields are null if window() was never called,
// hence the test.
void Controller::wipe() {
    for (auto* field : {oldPasswordField_.get(), changedPasswordField_.get(), verifyPasswordField_.get()})
        if (field) field->clear();
    givenCirrantPassword_.reset();
    oldPassword_ = platform::Secret();
}
