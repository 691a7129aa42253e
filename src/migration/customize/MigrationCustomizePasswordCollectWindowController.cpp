/*
 * Runs a reusable sheet that takes a password twice and stores it in a user object.
 * collectPasswordForUser resets the controls and shows the sheet; pressedSetpassword then tests
 * the policy first and the repetition second, and ends the sheet only when both pass. The
 * completion handler given at opening does the storing, wipes the fields and runs the caller's
 * callback. A refusal leaves the sheet open with the policy list or an error text.
 */
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"

#include "migration/customize/CustomizeStrings.h"
#include "platform/directory/PasswordPolicy.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <charconv>

namespace ui = platform::ui;
using platform::Secret;

namespace {

constexpr double kWidth = 440;

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For example,
// "é" is the bytes C3 A9: C3 counts, A9 does not, so the result is 1 where size() would give 2.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

MigrationCustomizePasswordCollectWindowController::MigrationCustomizePasswordCollectWindowController(PolicyCheck policy)
    : PelwickSheetController(kInterfaceName), policy_(std::move(policy)) {
    // Keeps policy_ callable, so pressedSetpassword can call it without a check.
    if (!policy_) policy_ = &directoryPolicy;
}

std::optional<std::vector<MigrationCustomizePasswordCollectWindowController::PolicyEntry>>
MigrationCustomizePasswordCollectWindowController::directoryPolicy(const std::string& shortName, const Secret& password) {
    const std::string text = platform::directory::PasswordPolicy::globalPolicyText();
    const std::string key = "minChars=";
    // rfind from position 0 tests for a prefix only. A policy text that does not begin with the
    // key yields no list, which pressedSetpassword treats as nothing to refuse.
    if (text.rfind(key, 0) != 0) return std::nullopt;
    std::size_t minimum = 0;
    // Parsing stops at the first character that is not a digit, so text after the number does no
    // harm. If no digit follows the key, minimum stays 0 and the length entry is satisfied by any
    // password.
    std::from_chars(text.data() + key.size(), text.data() + text.size(), minimum);
    std::vector<PolicyEntry> entries;
    entries.push_back({CustomizeStrings::formatted("PASSWORD_POLICY_MIN_CHARS", {std::to_string(minimum)}),
                       characters(password.reveal()) >= minimum});
    auto refusal = platform::directory::PasswordPolicy::contentCheck(password, shortName);
    // contentCheck returns something only when it refuses, so an empty result means the rule is
    // met.
    entries.push_back({CustomizeStrings::localized("PASSWORD_POLICY_CONTENT"), !refusal});
    return entries;
}

std::shared_ptr<ui::Window> MigrationCustomizePasswordCollectWindowController::buildWindow(ui::WindowController& owner) {
    // An owner of another class gives a null window instead of a bad cast.
    auto* controller = dynamic_cast<MigrationCustomizePasswordCollectWindowController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> MigrationCustomizePasswordCollectWindowController::loadWindow() { return buildWindow(*this); }

std::shared_ptr<ui::Window> MigrationCustomizePasswordCollectWindowController::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, CustomizeStrings::localized("PASSWORDCOLLECT_TITLE"));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<MigrationCustomizePasswordCollectWindowController>(weak.lock()); };
    instructionLabel_ = ui::TextField::wrappingLabel({});
    instructionLabel_->accessibilityIdentifier.set(kInstructionLabel);
    layout->column().addArrangedSubview(instructionLabel_);
    passwordField_ = std::make_shared<ui::SecureTextField>();
    passwordField_->accessibilityIdentifier.set(kPasswordField);
    passwordField_->accessibilityLabel.set(CustomizeStrings::localized("PASSWORDCOLLECT_PASSWORD"));
    passwordField_->placeholder.set(CustomizeStrings::localized("PASSWORDCOLLECT_PASSWORD"));
    // Connected to textDidChange, so the handler runs as the text changes and not only when
    // editing ends, despite its name.
    passwordWatch_ = passwordField_->textDidChange.connect([self] {
        if (auto me = self()) me->controlTextDidEndEditing();
    });
    layout->column().addArrangedSubview(passwordField_);
    policyPopover_ = ui::TextField::wrappingLabel({});
    policyPopover_->accessibilityIdentifier.set(kPolicyPopover);
    policyPopover_->hidden.set(true);
    layout->column().addArrangedSubview(policyPopover_);
    verifyField_ = std::make_shared<ui::SecureTextField>();
    verifyField_->accessibilityIdentifier.set(kVerifyField);
    verifyField_->accessibilityLabel.set(CustomizeStrings::localized("PASSWORDCOLLECT_VERIFY"));
    verifyField_->placeholder.set(CustomizeStrings::localized("PASSWORDCOLLECT_VERIFY"));
    layout->column().addArrangedSubview(verifyField_);
    temporaryCheckbox_ = ui::Button::checkbox(CustomizeStrings::localized("PASSWORDCOLLECT_TEMPORARY"));
    temporaryCheckbox_->accessibilityIdentifier.set(kTemporaryCheckbox);
    layout->column().addArrangedSubview(temporaryCheckbox_);
    errorLabel_ = ui::TextField::wrappingLabel({});
    errorLabel_->accessibilityIdentifier.set(kErrorLabel);
    layout->column().addArrangedSubview(errorLabel_);
    setPasswordButton_ = std::make_shared<ui::Button>(CustomizeStrings::localized("PASSWORDCOLLECT_SET_PASSWORD"),
                                                      [self](ui::Control&) {
                                                          if (auto me = self()) me->pressedSetpassword();
                                                      });
    setPasswordButton_->accessibilityIdentifier.set(kSetPasswordButton);
    setPasswordButton_->keyEquivalent.set("\r");
    setPasswordButton_->enabled.set(false);
    layout->column().addArrangedSubview(setPasswordButton_);
    // The closure shares ownership of the layout, so later text changes can resize the sheet after
    // buildSheet has returned.
    fit_ = [layout] { layout->fitToContent(); };
    fit_();
    return layout->window();
}

bool MigrationCustomizePasswordCollectWindowController::passwordIsTemporary() const {
    return temporaryCheckbox_ && temporaryCheckbox_->state() == ui::ControlState::On;
}

void MigrationCustomizePasswordCollectWindowController::setErrorText(std::string text) {
    errorText_ = std::move(text);
    if (errorLabel_) {
        errorLabel_->stringValue.set(errorText_);
        // An empty text hides the label as well, and the refit below then adapts the sheet to the
        // change.
        errorLabel_->hidden.set(errorText_.empty());
    }
    if (fit_) fit_();
}

void MigrationCustomizePasswordCollectWindowController::collectPasswordForUser(
    std::shared_ptr<platform::migration::IncomingUser> user, ui::Window& overWindow, std::function<void()> callbackBlock) {
    // The controls used below are created in buildSheet, so a missing window stops the opening
    // before any state changes.
    if (!window() || !user) return;
    overWindow_ = &overWindow;
    user_ = std::move(user);
    callback_ = std::move(callbackBlock);
    userShortName_ = user_->shortNameForImport();
    temporaryCheckbox_->state.set(ui::ControlState::Off);
    passwordField_->clear();
    verifyField_->clear();
    policyPopover_->hidden.set(true);
    instructionText_ = CustomizeStrings::formatted("PASSWORDCOLLECT_INSTRUCTIONS", {user_->longNameForImport()});
    instructionLabel_->stringValue.set(instructionText_);
    setErrorText(CustomizeStrings::localized("PASSWORDCOLLECT_CANNOT_BE_EMPTY"));
    // Sets the button from the cleared field directly, without relying on clear() to report a
    // change.
    controlTextDidEndEditing();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    showForWindow(overWindow, [weak](long) {
        auto me = std::static_pointer_cast<MigrationCustomizePasswordCollectWindowController>(weak.lock());
        if (!me || !me->user_) return;
        // Password and temporary flag are read before wipe() empties the field and drops user_.
        me->user_->setClearPassword(me->passwordField_->secret());
        me->user_->setPasswordIsTemporary(me->passwordIsTemporary());
        // Moved to a local and called last, so the callback may open the sheet for the next user:
        // the new callback_ and fields are then not overwritten by this handler.
        auto callback = std::move(me->callback_);
        me->callback_ = nullptr;
        me->wipe();
        if (callback) callback();
    });
    window()->makeFirstResponder(passwordField_.get());
}

void MigrationCustomizePasswordCollectWindowController::controlTextDidEndEditing() {
    if (setPasswordButton_) setPasswordButton_->enabled.set(!passwordField_->isEmpty());
}

void MigrationCustomizePasswordCollectWindowController::pressedSetpassword() {
    if (!window() || !user_) return;
    // Takes the focus off the fields so that editing has ended before their contents are read.
    window()->makeFirstResponder(nullptr);
    const auto entries = policy_(userShortName_, passwordField_->secret());
    // One unsatisfied entry is enough to refuse. No list, or an empty one, refuses nothing.
    const bool refused =
        entries && std::any_of(entries->begin(), entries->end(), [](const PolicyEntry& e) { return !e.satisfied; });
    if (refused) {
        const std::vector<PolicyEntry> list = *entries;
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        // Focus and list are set in a later turn of the main queue, after this press has been
        // handled. The block owns its copy of the entries and checks again that the controller and
        // its window still exist.
        platform::DispatchQueue::main()->async([weak, list] {
            auto me = std::static_pointer_cast<MigrationCustomizePasswordCollectWindowController>(weak.lock());
            if (!me || !me->window()) return;
            me->window()->makeFirstResponder(me->passwordField_.get());
            me->showPolicy(list);
        });
        return;
    }
    // Hides the list of an earlier refused attempt, since this password has passed.
    policyPopover_->hidden.set(true);
    if (passwordField_->secret() == verifyField_->secret()) {
        setErrorText({});
        // Ending the sheet leads to the completion handler, which still needs the password, so the
        // fields are not cleared here.
        endSheetWithReturnCode(1);
        return;
    }
    setErrorText(CustomizeStrings::localized("PASSWORDCOLLECT_MISMATCHED_PASSWORDS"));
}

void MigrationCustomizePasswordCollectWindowController::showPolicy(const std::vector<PolicyEntry>& entries) {
    std::string text = CustomizeStrings::localized("PASSWORD_POLICY_HEADER");
    // Each entry gets its own line with a tick or a cross, so the rules already met are listed
    // beside the failed ones.
    for (const auto& entry : entries) text += std::string("\n") + (entry.satisfied ? "\u2713 " : "\u2717 ") + entry.description;
    policyPopover_->stringValue.set(text);
    policyPopover_->hidden.set(false);
    if (fit_) fit_();
}

// Empties both secure fields and forgets the user; with user_ null, a further press of the button
// returns at once. The check box is left alone, as the next opening resets it.
void MigrationCustomizePasswordCollectWindowController::wipe() {
    passwordField_->clear();
    verifyField_->clear();
    user_.reset();
    overWindow_ = nullptr;
}
