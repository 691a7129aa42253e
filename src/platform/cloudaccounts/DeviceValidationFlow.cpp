/*
 * Builds the validation controls on first use and turns what the person does with them into calls
 * on the delegate. startValidationFlow() reads the devices and modes, resets the controls and
 * takes over Continue; validate() then sends the chosen device and passcode, and showResult()
 * opens the field for another try or closes it at the limit. Approval and the escape hatch run
 * beside this path. alive_ is held strongly only by the flow, so callbacks that carry a weak copy
 * of it can tell that the flow is gone.
 */
#include "platform/cloudaccounts/DeviceValidationFlow.h"

#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::cloudaccounts {

namespace {

// Falls back to a one-based label when the name is absent or not a string: index 0 becomes "Device
// 1".
std::string deviceName(const Value& device, std::size_t index) {
    const Value* name = device.find("Name");
    return name && name->stringValue() ? *name->stringValue() : "Device " + std::to_string(index + 1);
}

// Bits may come combined and the first match wins, so the order ranks the messages: 18 (2 + 16)
// reports the used-up attempts, not the unknown failure. With none of the four bits set, 0
// included, the passcode counts as not accepted.
std::string resultText(std::uint64_t result) {
    if (result & DeviceValidationFlow::kLimitReached) return "Too many attempts were made with this device.";
    if (result & DeviceValidationFlow::kMatchesLocalSecret)
        return "That is this computer's password. Enter the passcode of your other device.";
    if (result & DeviceValidationFlow::kRemoteApprovalRequested) return "Approve on your other device.";
    if (result & DeviceValidationFlow::kUnknownError) return "The passcode could not be checked. Try again.";
    return "The passcode is not correct.";
}

}  // namespace

DeviceValidationFlow::DeviceValidationFlow(Delegate delegate, DataProtectionAssistant assistant)
    : delegate_(std::move(delegate)), assistant_(std::move(assistant)) {}

DeviceValidationFlow::~DeviceValidationFlow() = default;

std::shared_ptr<ui::View> DeviceValidationFlow::view() {
    if (!view_) build();
    return view_;
}

void DeviceValidationFlow::build() {
    view_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    view_->spacing.set(8);
    view_->alignment.set(ui::StackAlignment::Leading);
    view_->accessibilityIdentifier.set("DeviceValidationFlow");
    view_->addArrangedSubview(ui::TextField::wrappingLabel("Enter the passcode of one of your other devices."));
    devicePopUp_ = std::make_shared<ui::PopUpButton>();
    devicePopUp_->accessibilityIdentifier.set(kDevicePopUp);
    devicePopUp_->accessibilityLabel.set("Device");
    view_->addArrangedSubview(devicePopUp_);
    passcodeField_ = std::make_shared<ui::SecureTextField>();
    passcodeField_->placeholder.set("Passcode");
    passcodeField_->accessibilityIdentifier.set(kPasscodeField);
    passcodeField_->accessibilityLabel.set("Passcode");
    std::weak_ptr<bool> alive = alive_;
    typing_ = passcodeField_->textDidChange.connect([this, alive] {
        if (alive.expired()) return;
        resultLabel_->hidden.set(true);
        if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(!passcodeField_->isEmpty());
    });
    passcodeField_->setAction([this](ui::Control&) { validate(); });
    view_->addArrangedSubview(passcodeField_);
    resultLabel_ = ui::TextField::wrappingLabel(std::string());
    resultLabel_->accessibilityIdentifier.set(kResultLabel);
    resultLabel_->hidden.set(true);
    view_->addArrangedSubview(resultLabel_);
    approveButton_ = std::make_shared<ui::Button>("Approve from Another Device", [this](ui::Control&) {
        setWaitingForApproval(true);
        if (delegate_.approveFromAnotherDevice) delegate_.approveFromAnotherDevice();
    });
    approveButton_->accessibilityIdentifier.set(kApproveButton);
    view_->addArrangedSubview(approveButton_);
    cancelApprovalButton_ = std::make_shared<ui::Button>("Cancel Approval", [this](ui::Control&) {
        setWaitingForApproval(false);
        if (delegate_.cancelApproveFromAnotherDevice) delegate_.cancelApproveFromAnotherDevice();
    });
    cancelApprovalButton_->accessibilityIdentifier.set(kCancelApprovalButton);
    view_->addArrangedSubview(cancelApprovalButton_);
    escapeHatchButton_ =
        std::make_shared<ui::Button>("Can't Use Another Device?", [this](ui::Control&) { confirmEscapeHatch(); });
    escapeHatchButton_->accessibilityIdentifier.set(kEscapeHatchButton);
    view_->addArrangedSubview(escapeHatchButton_);
    skipButton_ = std::make_shared<ui::Button>("Skip", [this](ui::Control&) {
        if (delegate_.userSkipped) delegate_.userSkipped();
    });
    skipButton_->accessibilityIdentifier.set(kSkipButton);
    view_->addArrangedSubview(skipButton_);
}

void DeviceValidationFlow::startValidationFlow() {
    // Everything below dereferences the controls, so they must exist even if nobody has asked for
    // the view yet.
    view();
    devices_.clear();
    if (delegate_.devices)
        if (Value listed = delegate_.devices(); listed.arrayValue()) devices_ = *listed.arrayValue();
    devicePopUp_->removeAllItems();
    // Items go in the order of devices_, because selectedDevice() uses the pop-up's index to look
    // up the device.
    for (std::size_t index = 0; index < devices_.size(); ++index) devicePopUp_->addItem(deviceName(devices_[index], index));
    const bool approvalOnly = delegate_.approvalOnlyMode && delegate_.approvalOnlyMode();
    const bool offerApproval = delegate_.offerRemoteApproval && delegate_.offerRemoteApproval();
    devicePopUp_->hidden.set(approvalOnly || devices_.empty());
    passcodeField_->hidden.set(approvalOnly);
    passcodeField_->clear();
    resultLabel_->hidden.set(true);
    // Approval-only mode shows this button even when remote approval is not offered, since the
    // passcode field is hidden then.
    approveButton_->hidden.set(!offerApproval && !approvalOnly);
    setWaitingForApproval(false);
    if (assistant_.setNextButtonTitle) assistant_.setNextButtonTitle("Continue");
    if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    if (assistant_.setNextButtonAction)
        assistant_.setNextButtonAction([this, alive] {
            if (!alive.expired()) validate();
        });
}

// Gives a null Value when nothing is selected or the list is empty, so validateDevice must accept
// a null device.
Value DeviceValidationFlow::selectedDevice() const {
    const long index = devicePopUp_->selectedIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return Value();
    return devices_[static_cast<std::size_t>(index)];
}

// Runs from both Continue and the field's own action, so it checks for an empty field itself
// rather than rely on the button being disabled. The field and Continue are then locked for the
// check; the field opens again only when the delegate calls the completion.
void DeviceValidationFlow::validate() {
    if (passcodeField_->isEmpty() || !delegate_.validateDevice) return;
    Secret passcode = passcodeField_->secret();
    passcodeField_->enabled.set(false);
    if (assistant_.setNextButtonEnabled) assistant_.setNextButtonEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    delegate_.validateDevice(selectedDevice(), std::move(passcode),
                             [this, alive](std::uint64_t result, std::optional<std::string> title,
                                           std::optional<std::string> message) {
                                 if (!alive.expired()) showResult(result, title, message);
                             });
}

void DeviceValidationFlow::showResult(std::uint64_t result, const std::optional<std::string>& title,
                                      const std::optional<std::string>& message) {
    passcodeField_->enabled.set(true);
    // Clearing comes before the label is shown, because the typing handler hides the label if it
    // runs. Continue stays disabled until something new is typed.
    passcodeField_->clear();
    // A given title replaces the built-in text and a message is appended to either: result 0 with
    // the message "Try again." reads "The passcode is not correct. Try again."
    std::string text = title ? *title : resultText(result);
    if (message) text += " " + *message;
    resultLabel_->stringValue.set(text);
    resultLabel_->accessibilityLabel.set(text);
    resultLabel_->hidden.set(false);
    // Has to follow the enabling above, or a used-up limit would leave the field open.
    if (result & kLimitReached) passcodeField_->enabled.set(false);
}

void DeviceValidationFlow::setWaitingForApproval(bool waiting) {
    cancelApprovalButton_->hidden.set(!waiting);
    approveButton_->enabled.set(!waiting);
}

void DeviceValidationFlow::confirmEscapeHatch() {
    ui::Window* window = assistant_.window ? assistant_.window() : nullptr;
    auto alert = std::make_shared<ui::Alert>();
    // The order matters: the first button added is the one AlertFirstButton reports below.
    alert->addButton("Continue");
    alert->addButton("Cancel");
    const bool recoveryKey = delegate_.offerToUseRecoveryKey && delegate_.offerToUseRecoveryKey();
    alert->setMessageText(recoveryKey ? "Use your recovery key instead?" : "Reset your protected data?");
    alert->setInformativeText(recoveryKey ? "You can enter the recovery key of your account."
                                          : "Data protected by your other devices will be removed from the account.");
    alert->setAlertStyle(ui::AlertStyle::Warning);
    confirmation_ = alert;
    std::weak_ptr<bool> alive = alive_;
    auto ended = [this, alive](long response) {
        if (alive.expired()) return;
        // Moving the pointer out makes confirmation() null before the delegate runs, while the
        // local copy keeps the alert alive until this callback returns.
        auto shown = std::move(confirmation_);
        if (response == ui::ModalResponse::AlertFirstButton && delegate_.triggerEscapeHatch)
            delegate_.triggerEscapeHatch();
    };
    // With no window to carry the sheet the question counts as cancelled: confirmation_ is
    // released and the escape hatch is not triggered.
    if (!window) return ended(ui::ModalResponse::AlertSecondButton);
    alert->beginSheetModal(*window, ended);
}

}  // namespace platform::cloudaccounts
