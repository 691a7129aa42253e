#pragma once
// Proves the person's right to the cloud data with another of the account's
// devices (status 3): it hosts the platform's validation flow and answers its
// requests through the per-user agent. A passcode the agent does not accept
// goes back to the flow as result bits with the agent's texts; any other
// answer goes through the shared dispatch and leaves the pane. Without
// another device, the escape hatch turns to the recovery key when the agent
// offers it (after a second, with no call to the agent), else resets the
// data-protection state.
//
// Main thread for the flow; the agent's replies arrive on its thread and are
// brought back to the main queue before they touch the flow.

#include "cloudaccount/vexa/VexaViewControllerBase.h"

#include <chrono>

namespace platform::cloudaccounts {
class DeviceValidationFlow;
}

class VexaSeparateDeviceValidationViewController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "SecondPartyHostView";
    static constexpr const char* kIdentifier = "VexaSeparateDeviceValidation";
    static constexpr std::chrono::seconds kEscapeHatchDelay{1};

    VexaSeparateDeviceValidationViewController();
    ~VexaSeparateDeviceValidationViewController() override;

    void willBecomeVisible() override;
    std::shared_ptr<platform::cloudaccounts::DeviceValidationFlow> flowController();

    // The validation flow's requests.
    void validateDevice(const platform::Value& device, platform::Secret passcode,
                        std::function<void(std::uint64_t, std::optional<std::string>, std::optional<std::string>)>
                            completion);
    void approveFromAnotherDevice();
    void cancelApproveFromAnotherDevice();
    void triggerEscapeHatch();
    void userSkipped();

    // The validation result bits of a status information.
    static std::uint64_t validationResult(const StatusInfo& statusInfo);

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    VexaHandler clearAndContinue();
    void clearNextAction();

    std::shared_ptr<platform::cloudaccounts::DeviceValidationFlow> flowController_;
};
