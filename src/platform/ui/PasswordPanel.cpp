/*
 * Builds the dialog when first shown and steers it through waiting, busy and ended states.
 * submit() takes the password from the field, locks the controls and calls the answer; the owner
 * then calls showFailure() to unlock them or end() to close. Closing by end() or cancel() goes
 * through the parent's endSheet(), and the completion given to beginSheet() resets the shared
 * state.
 */
#include "platform/ui/PasswordPanel.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Font.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLevel.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::ui {
namespace {

constexpr double kPanelWidth = 380;

}  // namespace

PasswordPanel::PasswordPanel(Texts texts) : texts_(std::move(texts)) {}

PasswordPanel::~PasswordPanel() = default;

void PasswordPanel::build() {
    if (layout_) return;
    layout_ = std::make_unique<DialogSheetLayout>(kPanelWidth, texts_.message);
    window_ = layout_->window();
    window_->level.set(WindowLevel::ModalPanel);
    window_->canBecomeVisibleWithoutLogin.set(true);
    StackView& column = layout_->column();

    auto message = TextField::wrappingLabel(texts_.message);
    message->font.set(Font::bold(13));
    message->accessibilityIdentifier.set("Password Panel Message");
    column.addArrangedSubview(message);

    field_ = std::make_shared<SecureTextField>();
    field_->placeholder.set(texts_.placeholder);
    field_->accessibilityLabel.set(texts_.placeholder);
    field_->accessibilityIdentifier.set("Password Panel Field");
    // The panel owns these controls, so a strong reference in their actions would form a cycle and
    // keep it alive for good.
    std::weak_ptr<PasswordPanel> weak = weak_from_this();
    field_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->submit();
    });
    column.addArrangedSubview(field_);

    failure_ = TextField::wrappingLabel(texts_.failure);
    failure_->accessibilityIdentifier.set("Password Panel Failure");
    failure_->hidden.set(true);
    column.addArrangedSubview(failure_);

    ok_ = std::make_shared<Button>(texts_.okTitle);
    ok_->accessibilityIdentifier.set("Password Panel OK");
    ok_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->submit();
    });
    cancel_ = std::make_shared<Button>(texts_.cancelTitle);
    cancel_->accessibilityIdentifier.set("Password Panel Cancel");
    cancel_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->cancel();
    });
    layout_->addButtons(ok_, cancel_);
    layout_->fitToContent();
}

void PasswordPanel::beginSheetModal(Window& parent, Answer answer) {
    platform::assertMainThread("ui::PasswordPanel::beginSheetModal");
    build();
    answer_ = std::move(answer);
    parent_ = &parent;
    shown_ = true;
    // Holds the panel while the sheet is up, even if the owner drops its own reference.
    keepAlive_ = shared_from_this();
    auto self = keepAlive_;
    parent.beginSheet(window_, [self](long) {
        self->shown_ = false;
        self->parent_ = nullptr;
        // The dialog has ended: it lets go of itself after this turn.
        self->answer_ = nullptr;
        platform::DispatchQueue::main()->async([self] { self->keepAlive_.reset(); });
    });
    window_->makeFirstResponder(field_.get());
}

void PasswordPanel::setBusy(bool busy) {
    field_->enabled.set(!busy);
    ok_->enabled.set(!busy);
    cancel_->enabled.set(!busy);
}

void PasswordPanel::submit() {
    // A disabled OK button means an answer is still pending, so pressing Return again does not
    // submit twice.
    if (!shown_ || !answer_ || !ok_->enabled()) return;
    Secret password = field_->secret();
    field_->clear();
    setBusy(true);
    // A copy is called because the answer may end the dialog, and the completion clears answer_,
    // which would destroy the function while it runs.
    auto answer = answer_;
    answer(std::move(password));
}

void PasswordPanel::showFailure() {
    if (!shown_) return;
    // The field has to be enabled again before it is given the focus below.
    setBusy(false);
    // Later failures find the text already visible, so the panel is resized just once.
    if (failure_->hidden()) {
        failure_->hidden.set(false);
        // The panel grows with the failure text, so the buttons stay in view.
        layout_->fitToContent();
    }
    window_->makeFirstResponder(field_.get());
}

void PasswordPanel::end() {
    if (!shown_ || !parent_) return;
    field_->clear();
    parent_->endSheet(*window_, ModalResponse::OK);
}

void PasswordPanel::cancel() {
    if (!shown_ || !parent_) return;
    // Copied before endSheet(), since the completion empties answer_; the owner is told after the
    // sheet has been asked to end.
    auto answer = answer_;
    field_->clear();
    parent_->endSheet(*window_, ModalResponse::Cancel);
    if (answer) answer(std::nullopt);
}

}  // namespace platform::ui
