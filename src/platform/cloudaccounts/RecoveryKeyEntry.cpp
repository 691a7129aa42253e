/*
 * Builds a form with one secure field and passes the typed key to a delegate, which answers
 * through a completion. The view is made on first use; startRecoveryKeyFlow() resets it and points
 * the assistant's Next button at validate(), the same path the field's own action takes. The
 * typing, Next and completion callbacks hold a weak reference to alive_ and do nothing once this
 * object is gone.
 */
#include "platform/cloudaccounts/RecoveryKeyEntry.h"

#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::cloudaccounts {

RecoveryKeyEntry::RecoveryKeyEntry(Delegate delegate, DataProtectionAssistant assistant)
    : delegate_(std::move(delegate)), assistant_(std::move(assistant)) {}

RecoveryKeyEntry::~RecoveryKeyEntry() = default;

std::shared_ptr<ui::View> RecoveryKeyEntry::view() {
    if (!view_) build();
    return view_;
}

void RecoveryKeyEntry::build() {
    view_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    view_->spacing.set(8);
    view_->alignment.set(ui::StackAlignment::Leading);
    view_->accessibilityIdentifier.set("RecoveryKeyEntry");
    view_->addArrangedSubview(ui::TextField::wrappingLabel("Enter the recovery key of your account."));
    keyField_ = std::make_shared<ui::SecureTextField>();
    keyField_->placeholder.set("Recovery key");
    keyField_->accessibilityIdentifier.set(kKeyField);
    keyField_->accessibilityLabel.set("Recovery key");
    // alive_ dies with this object, so an expired reference means the captured this must not be
    // touched. It is only tested, not locked, which relies on callbacks and destruction sharing
    // one thread.
    std::weak_ptr<bool> alive = alive_;
    typing_ = keyField_->textDidChange.connect([this, alive] {
        if (alive.expired()) return;
        resultLabel_->hidden.set(true);
        if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(!keyField_->isEmpty());
    });
    keyField_->setAction([this](ui::Control&) { validate(); });
    view_->addArrangedSubview(keyField_);
    resultLabel_ = ui::TextField::wrappingLabel("The recovery key is not correct.");
    resultLabel_->accessibilityIdentifier.set(kResultLabel);
    resultLabel_->hidden.set(true);
    view_->addArrangedSubview(resultLabel_);
    cancelButton_ = std::make_shared<ui::Button>("Cancel", [this](ui::Control&) {
        if (delegate_.userCancelledRecoveryKeyEntry) delegate_.userCancelledRecoveryKeyEntry();
    });
    cancelButton_->accessibilityIdentifier.set(kCancelButton);
    view_->addArrangedSubview(cancelButton_);
}

void RecoveryKeyEntry::startRecoveryKeyFlow() {
    // Called for its side effect: the fields used below exist only after the first build.
    view();
    keyField_->clear();
    keyField_->enabled.set(true);
    resultLabel_->hidden.set(true);
    if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    if (assistant_.setNextButtonAction)
        assistant_.setNextButtonAction([this, alive] {
            if (!alive.expired()) validate();
        });
}

void RecoveryKeyEntry::validate() {
    if (keyField_->isEmpty() || !delegate_.validateRecoveryKey) return;
    Secret key = keyField_->secret();
    // The field stays disabled until the completion runs, so the key cannot be edited while the
    // delegate is deciding.
    keyField_->enabled.set(false);
    std::weak_ptr<bool> alive = alive_;
    delegate_.validateRecoveryKey(std::move(key), [this, alive](bool accepted, std::optional<Error>) {
        if (alive.expired()) return;
        keyField_->enabled.set(true);
        if (accepted) return;
        // Cleared before the note is shown: should clearing raise textDidChange, its handler would
        // hide the note again.
        keyField_->clear();
        resultLabel_->hidden.set(false);
        if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(false);
    });
}

}  // namespace platform::cloudaccounts
