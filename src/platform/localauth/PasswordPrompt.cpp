/*
 * Asks for a password again and again until the given check accepts one or the person cancels.
 * confirm() takes the typed secret out of the field and gives it to the check; checked() gets the
 * answer on the main thread and either ends the prompt with that same secret or clears it and
 * shows the note. checks_ numbers the attempts, and completion_ is set only while the prompt is
 * up.
 */
#include "platform/localauth/PasswordPrompt.h"

#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::localauth {
namespace {

constexpr double kWidth = 380;

}  // namespace

std::shared_ptr<PasswordPrompt> PasswordPrompt::make(std::string message, std::string fieldName, Check check) {
    if (message.empty() || !check) return nullptr;
    return std::make_shared<PasswordPrompt>(std::move(message), std::move(fieldName), std::move(check));
}

PasswordPrompt::PasswordPrompt(std::string message, std::string fieldName, Check check)
    : message_(std::move(message)), fieldName_(std::move(fieldName)), check_(std::move(check)) {
    if (fieldName_.empty()) fieldName_ = "Password";
}

// Defined here because layout_ is a unique_ptr to a type the header only forward-declares;
// deleting it needs the complete type.
PasswordPrompt::~PasswordPrompt() = default;

void PasswordPrompt::build() {
    using namespace platform::ui;
    layout_ = std::make_unique<DialogSheetLayout>(kWidth, message_);
    window_ = layout_->window();
    StackView& column = layout_->column();
    column.addArrangedSubview(TextField::wrappingLabel(message_));

    password_ = std::make_shared<SecureTextField>();
    password_->accessibilityIdentifier.set(kPasswordField);
    password_->accessibilityLabel.set(fieldName_);
    column.addArrangedSubview(password_);

    note_ = layout_->addHiddenNote(kNote);

    std::weak_ptr<PasswordPrompt> weak = weak_from_this();
    layout_->addButtons(
        kOKButton,
        [weak] {
            if (auto self = weak.lock()) self->confirm();
        },
        kCancelButton,
        [weak] {
            if (auto self = weak.lock()) self->cancel();
        });
    layout_->fitToContent();
    window_->makeFirstResponder(password_.get());
}

void PasswordPrompt::beginSheetModalForWindow(ui::Window& window, Completion completion) {
    assertMainThread("localauth::PasswordPrompt::beginSheetModalForWindow");
    completion_ = std::move(completion);
    keepAlive_ = shared_from_this();
    parent_ = &window;
    build();
    window.beginSheet(window_, [](long) {});
}

void PasswordPrompt::confirm() {
    if (!completion_ || checking_) return;
    // Shared with the answer callback, so the reference given to the check stays valid for as long
    // as the check holds that callback.
    auto typed = std::make_shared<Secret>(password_->secret());
    password_->clear();
    const std::uint64_t check = ++checks_;
    // Set before the check is called, since it may answer before it returns.
    setChecking(true);
    std::weak_ptr<PasswordPrompt> weak = weak_from_this();
    check_(*typed, [weak, check, typed](bool accepted) {
        platform::onMainThread([weak, check, typed, accepted] {
            if (auto self = weak.lock()) self->checked(check, typed, accepted);
        });
    });
}

void PasswordPrompt::checked(std::uint64_t check, std::shared_ptr<Secret> typed, bool accepted) {
    // With two attempts made, checks_ is 2 and a late answer to attempt 1 is dropped.
    if (check != checks_ || !completion_) return;
    setChecking(false);
    if (accepted) return end(std::move(*typed));
    typed->clear();
    note_->stringValue.set("The password is not correct.");
    note_->hidden.set(false);
    // The note was still hidden when build() fitted the sheet, so it is fitted again; layout_
    // outlives build() for this.
    layout_->fitToContent();
    window_->makeFirstResponder(password_.get());
}

void PasswordPrompt::setChecking(bool checking) {
    checking_ = checking;
    // OK presses meanwhile are ignored (confirm); the field says it waits.
    password_->enabled.set(!checking);
}

void PasswordPrompt::cancel() {
    ++checks_;
    checking_ = false;
    end(std::nullopt);
}

void PasswordPrompt::end(std::optional<Secret> password) {
    if (!completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    // Tests whether a password is present, not what it holds: an accepted empty one still ends the
    // sheet with 1.
    if (parent_) parent_->endSheet(*window_, password ? 1 : 0);
    parent_ = nullptr;
    auto keep = std::move(keepAlive_);
    completion(std::move(password));
}

}  // namespace platform::localauth
