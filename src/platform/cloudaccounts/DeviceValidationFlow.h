#pragma once
// The platform's validation of a cloud account's data with another of its
// devices, drawn with our toolkit: the person picks one of the account's
// devices and types its passcode (Continue checks it), or asks for approval
// on another device (and may cancel the wait), or, when no other device is
// at hand, asks for the escape hatch after confirming it in an alert, or
// skips. What each choice does is the delegate's: the flow only asks and
// shows the result it is given (the result bits: 2 the attempts are used
// up, 4 the passcode was this computer's login password, 8 approval was
// asked for, 16 an unknown failure; 0 just not accepted).
//
// Main thread. The passcode leaves the field only as a Secret, once.

#include "platform/cloudaccounts/DataProtectionAssistant.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Alert;
class Button;
class PopUpButton;
class SecureTextField;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

namespace platform::cloudaccounts {

class DeviceValidationFlow : public std::enable_shared_from_this<DeviceValidationFlow> {
public:
    using ValidationCompletion =
        std::function<void(std::uint64_t result, std::optional<std::string> title, std::optional<std::string> message)>;
    struct Delegate {
        std::function<Value()> devices;
        std::function<bool()> offerRemoteApproval;
        std::function<bool()> offerToUseRecoveryKey;
        std::function<bool()> approvalOnlyMode;
        std::function<void(const Value& device, Secret passcode, ValidationCompletion completion)> validateDevice;
        std::function<void()> approveFromAnotherDevice;
        std::function<void()> cancelApproveFromAnotherDevice;
        std::function<void()> triggerEscapeHatch;
        std::function<void()> userSkipped;
    };
    static constexpr std::uint64_t kLimitReached = 2;
    static constexpr std::uint64_t kMatchesLocalSecret = 4;
    static constexpr std::uint64_t kRemoteApprovalRequested = 8;
    static constexpr std::uint64_t kUnknownError = 16;

    static constexpr const char* kDevicePopUp = "ValidationDevice";
    static constexpr const char* kPasscodeField = "ValidationPasscode";
    static constexpr const char* kResultLabel = "ValidationResult";
    static constexpr const char* kApproveButton = "ValidationApprove";
    static constexpr const char* kCancelApprovalButton = "ValidationCancelApproval";
    static constexpr const char* kEscapeHatchButton = "ValidationNoOtherDevice";
    static constexpr const char* kSkipButton = "ValidationSkip";

    DeviceValidationFlow(Delegate delegate, DataProtectionAssistant assistant);
    ~DeviceValidationFlow();

    std::shared_ptr<ui::View> view();
    // Starts the questions again from the start (the devices are read anew).
    void startValidationFlow();
    // The escape hatch's confirmation while it is shown.
    std::shared_ptr<ui::Alert> confirmation() const { return confirmation_; }

private:
    void build();
    void validate();
    void showResult(std::uint64_t result, const std::optional<std::string>& title,
                    const std::optional<std::string>& message);
    void confirmEscapeHatch();
    void setWaitingForApproval(bool waiting);
    Value selectedDevice() const;

    Delegate delegate_;
    DataProtectionAssistant assistant_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<ui::StackView> view_;
    std::shared_ptr<ui::PopUpButton> devicePopUp_;
    std::shared_ptr<ui::SecureTextField> passcodeField_;
    std::shared_ptr<ui::TextField> resultLabel_;
    std::shared_ptr<ui::Button> approveButton_;
    std::shared_ptr<ui::Button> cancelApprovalButton_;
    std::shared_ptr<ui::Button> escapeHatchButton_;
    std::shared_ptr<ui::Button> skipButton_;
    std::shared_ptr<ui::Alert> confirmation_;
    ui::Subscription typing_;
    Array devices_;
};

}  // namespace platform::cloudaccounts
