/*
 * Hosts the platform's device-validation flow and connects it to the per-user agent and the
 * enrollment record. The flow's questions are answered from the record when asked; its requests
 * become agent calls whose replies mostly end in proceedWithCoreVexaStatus. Only a passcode check
 * that still answers status 3 returns to the flow, as result bits and alert texts. Replies that
 * touch the pane first check a weak token, since they can arrive after it has gone. The Next
 * action belongs to the hosted flow, so it is removed when the pane is to be left.
 */
#include "cloudaccount/vexa/VexaSeparateDeviceValidationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/cloudaccounts/DeviceValidationFlow.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kPane = "VexaSeparateDeviceValidation";

}  // namespace

VexaSeparateDeviceValidationViewController::VexaSeparateDeviceValidationViewController()
    : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("VEXA_VALIDATION_TITLE"), " ");
    layout->setIconSymbol("cirrant");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

VexaSeparateDeviceValidationViewController::~VexaSeparateDeviceValidationViewController() = default;

std::shared_ptr<platform::ui::View> VexaSeparateDeviceValidationViewController::loadView() {
    return flowController()->view();
}

// Built once, on the first call, which comes from the constructor through the shared view. The
// view and startValidationFlow must use the same object, or the flow would run apart from what is
// shown.
std::shared_ptr<platform::cloudaccounts::DeviceValidationFlow> VexaSeparateDeviceValidationViewController::flowController() {
    if (flowController_) return flowController_;
    std::weak_ptr<bool> alive = this->alive();
    // Wraps a request so that it does nothing once the pane has gone. The wrapper returns no
    // value, so it suits the four plain requests below but not the questions, which must give an
    // answer.
    auto guard = [alive](auto call) {
        return [alive, call](auto&&... args) {
            if (!alive.expired()) call(std::forward<decltype(args)>(args)...);
        };
    };
    platform::cloudaccounts::DeviceValidationFlow::Delegate delegate;
    // This and the next three are read from the record at each call, so the flow sees what
    // validateDevice last stored. With no record the device list is an empty value and the other
    // answers are false.
    delegate.devices = [this] {
        auto manager = vexaRecord();
        return manager ? manager->vexaDevices() : platform::Value();
    };
    delegate.offerRemoteApproval = [this] {
        auto manager = vexaRecord();
        return manager && manager->offerRemoteApproval();
    };
    delegate.offerToUseRecoveryKey = [this] {
        auto manager = vexaRecord();
        return manager && manager->offerToUseRecoveryKey();
    };
    // True for status 4, which the several-codes step sets when its Alternate is chosen; false for
    // 3, the status this pane's flow item runs on.
    delegate.approvalOnlyMode = [this] {
        auto manager = vexaRecord();
        return manager && manager->vexaEnrollmentStatus() == HXVexaRequiresTolkAuth;
    };
    delegate.validateDevice = [this, alive](const platform::Value& device, platform::Secret passcode,
                                            platform::cloudaccounts::DeviceValidationFlow::ValidationCompletion done) {
        if (!alive.expired()) validateDevice(device, std::move(passcode), std::move(done));
    };
    delegate.approveFromAnotherDevice = guard([this] { approveFromAnotherDevice(); });
    delegate.cancelApproveFromAnotherDevice = guard([this] { cancelApproveFromAnotherDevice(); });
    delegate.triggerEscapeHatch = guard([this] { triggerEscapeHatch(); });
    delegate.userSkipped = guard([this] { userSkipped(); });
    platform::cloudaccounts::DataProtectionAssistant assistant;
    assistant.setNextButtonAction = [this](std::function<void()> action) { setAssistantNextButtonAction(std::move(action)); };
    assistant.setNextButtonEnabled = [this](bool enabled) { setAssistantNextButtonEnabled(enabled); };
    assistant.setNextButtonTitle = [this](const std::string& title) { setAssistantNextButtonTitle(title); };
    assistant.window = [this]() -> platform::ui::Window* {
        auto controller = windowController();
        return controller ? controller->window() : nullptr;
    };
    flowController_ = std::make_shared<platform::cloudaccounts::DeviceValidationFlow>(std::move(delegate),
                                                                                      std::move(assistant));
    return flowController_;
}

void VexaSeparateDeviceValidationViewController::willBecomeVisible() { flowController()->startValidationFlow(); }

// Each flag that is present and true adds its own bit, so several can be reported together: device
// limit reached and remote approval requested give 2 | 8 = 10. A missing key or absent status
// information adds nothing, and with no flag set the result is 0.
std::uint64_t VexaSeparateDeviceValidationViewController::validationResult(const StatusInfo& statusInfo) {
    auto flag = [&statusInfo](const char* key) {
        const platform::Value* value = statusInfo ? statusInfo->find(key) : nullptr;
        return value && value->truthValue();
    };
    std::uint64_t result = 0;
    if (flag(HXVexaStatusInfoKey::kDeviceLimitReached)) result |= 2;
    if (flag(HXVexaStatusInfoKey::kDeviceSecretIncorrectAndMatchesLocalSecret)) result |= 4;
    if (flag(HXVexaStatusInfoKey::kUserRequestedRemoteApproval)) result |= 8;
    if (flag(HXVexaStatusInfoKey::kDeviceSecretUnknownError)) result |= 16;
    return result;
}

void VexaSeparateDeviceValidationViewController::clearNextAction() { setAssistantNextButtonAction(nullptr); }

VexaViewControllerBase::VexaHandler VexaSeparateDeviceValidationViewController::clearAndContinue() {
    return [](VexaViewControllerBase& pane, bool proceed) {
        if (!proceed) return;
        pane.setAssistantNextButtonAction(nullptr);
        pane.goToNextPane();
    };
}

// A reply of status 3 keeps the pane and calls completion; a different status goes to the dispatch
// instead, and completion is not called.
void VexaSeparateDeviceValidationViewController::validateDevice(
    const platform::Value& device, platform::Secret passcode,
    std::function<void(std::uint64_t, std::optional<std::string>, std::optional<std::string>)> completion) {
    HXLOG_AT(kPane, "VexaSeparateDeviceValidation: hxuseragent validateDevice being called\u2026");
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    auto reply = [this, alive, completion](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (alive.expired()) return;
        HXLOGF_AT(kPane, "return from hxuseragent: validateDevice completion called with status: {}  statusInfo: {}",
                  status, statusInfo ? statusInfo->description() : std::string("(null)"));
        // The record is updated before the reply is sorted, so the flow's questions already get
        // the new values when completion runs. A reply without devices replaces the stored list
        // with an empty value.
        if (auto manager = vexaRecord()) {
            manager->setVexaDevices(devices.value_or(platform::Value()));
            manager->setVexaEnrollmentStatus(status);
        }
        if (status != HXVexaRequiresMultipleDeviceAuth)
            return proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), clearAndContinue());
        const std::uint64_t result = validationResult(statusInfo);
        HXLOGF_AT(kPane, "VexaSeparateDeviceValidation: calling completion with validationStatus: {}", result);
        // Returns a copy of the text, because the status information ends with this reply while
        // the queued block runs later. A missing or non-text entry gives nullopt.
        auto text = [&statusInfo](const char* key) -> std::optional<std::string> {
            const platform::Value* value = statusInfo ? statusInfo->find(key) : nullptr;
            if (!value || !value->stringValue()) return std::nullopt;
            return *value->stringValue();
        };
        auto title = text(HXVexaStatusInfoKey::kLocalizedAlertTitle);
        auto message = text(HXVexaStatusInfoKey::kLocalizedAlertMessage);
        // The flow is the toolkit's: it hears the result on the main queue.
        platform::DispatchQueue::main()->async([alive, completion, result, title, message] {
            if (!alive.expired()) completion(result, title, message);
        });
    };
    // A missing agent is handled like a reply: the record takes the unknown status and an empty
    // device list, and the dispatch goes on from there.
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->validateDevice(device, passcode, reply);
    // The local passcode is cleared once the call returns, not when the reply arrives.
    passcode.clear();
}

// The dispatch gets no handler here, unlike after a passcode check, so the Next action is removed
// by hand beforehand.
void VexaSeparateDeviceValidationViewController::approveFromAnotherDevice() {
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    auto reply = [this, alive](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (alive.expired()) return;
        clearNextAction();
        proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo));
    };
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->approveVexaFromAnotherDevice(reply);
}

// Only logs the outcome: neither the status nor the pane changes. The callback captures nothing,
// so it needs no token, and a missing agent is logged as a failure.
void VexaSeparateDeviceValidationViewController::cancelApproveFromAnotherDevice() {
    auto agent = userAgent();
    auto logged = [](bool success) {
        HXLOGF_AT(kPane, "Cancelled approve from another device: {}", success ? "success" : "failure");
    };
    if (!agent) return logged(false);
    agent->cancelApproveVexaFromAnotherDevice(logged);
}

// Chooses by the record: if the recovery key is on offer, status 9 is passed to the dispatch
// locally after kEscapeHatchDelay; otherwise the agent is asked to reset the account state and its
// reply decides what follows.
void VexaSeparateDeviceValidationViewController::triggerEscapeHatch() {
    auto manager = vexaRecord();
    std::weak_ptr<bool> alive = this->alive();
    if (manager && manager->offerToUseRecoveryKey()) {
        platform::DispatchQueue::main()->asyncAfter(kEscapeHatchDelay, [this, alive] {
            // The pane can be closed during the one-second wait, so the token is checked when the
            // block runs.
            if (alive.expired()) return;
            clearNextAction();
            proceedWithCoreVexaStatus(HXVexaPromptUseRecoveryKey, std::nullopt, std::nullopt);
        });
        return;
    }
    auto agent = userAgent();
    auto reply = [this, alive](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (!alive.expired())
            proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), clearAndContinue());
    };
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->resetVexaAccountState(reply);
}

// The skip is recorded before the agent is asked to cancel, so it holds however long the reply
// takes.
void VexaSeparateDeviceValidationViewController::userSkipped() {
    if (auto manager = vexaRecord()) manager->setVexaEnrollmentStatus(HXVexaSkipped);
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    // The reply's contents are ignored and HXVexaSkipped is dispatched in their place. The call
    // without an agent therefore also ends as skipped, although it passes the unknown status.
    auto reply = [this, alive](std::int64_t, Devices, StatusInfo) {
        if (alive.expired()) return;
        HXLOG_AT(kPane, "Cancelled Vexa validation");
        clearNextAction();
        proceedWithCoreVexaStatus(HXVexaSkipped, std::nullopt, std::nullopt);
    };
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->cancelVexaValidation(reply);
}
