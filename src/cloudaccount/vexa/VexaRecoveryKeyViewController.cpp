/*
 * Hosts the platform's recovery-key entry and carries its two requests, validate and cancel, to
 * the per-user agent. One entry object supplies the view, is restarted whenever the pane is about
 * to show, and drives the assistant's Next button through the functions it is given. A refused key
 * is reported to the entry and the pane stays; other replies go to proceedWithCoreVexaStatus with
 * a handler that moves on.
 */
#include "cloudaccount/vexa/VexaRecoveryKeyViewController.h"

#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/cloudaccounts/RecoveryKeyEntry.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

// Uses the pane it is handed and captures nothing. A false answer leaves the pane and its Next
// action as they are; on true the action is removed before moving on, so the entry's action does
// not stay on the button after the pane is left.
VexaViewControllerBase::VexaHandler clearAndContinue() {
    return [](VexaViewControllerBase& pane, bool proceed) {
        if (!proceed) return;
        pane.setAssistantNextButtonAction(nullptr);
        pane.goToNextPane();
    };
}

}  // namespace

VexaRecoveryKeyViewController::VexaRecoveryKeyViewController() : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("VEXA_RECOVERY_KEY_TITLE"), " ");
    layout->setIconSymbol("cirrant");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

VexaRecoveryKeyViewController::~VexaRecoveryKeyViewController() = default;

std::shared_ptr<platform::ui::View> VexaRecoveryKeyViewController::loadView() {
    return recoveryKeyViewController()->view();
}

// Created on first use, which is already during construction when the template asks for the shared
// view. Later calls return the same object, so startRecoveryKeyFlow acts on the entry whose view
// is on screen.
std::shared_ptr<platform::cloudaccounts::RecoveryKeyEntry> VexaRecoveryKeyViewController::recoveryKeyViewController() {
    if (recoveryKeyViewController_) return recoveryKeyViewController_;
    std::weak_ptr<bool> alive = this->alive();
    platform::cloudaccounts::RecoveryKeyEntry::Delegate delegate;
    delegate.validateRecoveryKey = [this, alive](platform::Secret key,
                                                 platform::cloudaccounts::RecoveryKeyEntry::Validation done) {
        if (!alive.expired()) validateRecoveryKey(std::move(key), std::move(done));
    };
    delegate.userCancelledRecoveryKeyEntry = [this, alive] {
        if (!alive.expired()) userCancelledRecoveryKeyEntry();
    };
    platform::cloudaccounts::DataProtectionAssistant assistant;
    assistant.setNextButtonAction = [this](std::function<void()> action) { setAssistantNextButtonAction(std::move(action)); };
    assistant.setNextButtonEnabled = [this](bool enabled) { setAssistantNextButtonEnabled(enabled); };
    assistant.setNextButtonTitle = [this](const std::string& title) { setAssistantNextButtonTitle(title); };
    recoveryKeyViewController_ =
        std::make_shared<platform::cloudaccounts::RecoveryKeyEntry>(std::move(delegate), std::move(assistant));
    return recoveryKeyViewController_;
}

// Status 10 gives true and 9 gives false. Without a record the answer is also false, so the key
// counts as only offered and Back stays usable.
bool VexaRecoveryKeyViewController::requireRecoveryKeyEntry() const {
    auto manager = vexaRecord();
    return manager && manager->vexaEnrollmentStatus() == HXVexaRequireUseRecoveryKey;
}

void VexaRecoveryKeyViewController::willBecomeVisible() { recoveryKeyViewController()->startRecoveryKeyFlow(); }

// Back depends on the status at the time the pane appears: a required key disables it, an offered
// one gives it an action that steps to the previous pane.
void VexaRecoveryKeyViewController::didBecomeVisible() {
    if (requireRecoveryKeyEntry()) {
        setAssistantPreviousButtonEnabled(false);
        return;
    }
    std::weak_ptr<bool> alive = this->alive();
    setAssistantPreviousButtonAction([this, alive] {
        if (alive.expired()) return;
        setAssistantPreviousButtonAction(nullptr);
        if (auto controller = windowController()) controller->goToPreviousPane();
    });
    setAssistantPreviousButtonEnabled(true);
}

// completion is called only to refuse a key. For example, a reply of 9 gives completion(false)
// with no error and the pane stays, while a status other than 9 or 10 goes to the shared dispatch
// and completion is not called.
void VexaRecoveryKeyViewController::validateRecoveryKey(
    platform::Secret key, std::function<void(bool, std::optional<platform::Error>)> completion) {
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    auto reply = [this, alive, completion](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (alive.expired()) return;
        if (status == HXVexaPromptUseRecoveryKey || status == HXVexaRequireUseRecoveryKey) {
            platform::DispatchQueue::main()->async([alive, completion] {
                // Checked a second time because the pane can go away between the agent's reply and
                // this block's turn on the main queue.
                if (!alive.expired()) completion(false, std::nullopt);
            });
            return;
        }
        proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), clearAndContinue());
    };
    // The unknown status is neither 9 nor 10, so a missing agent goes to the dispatch and does not
    // look like a wrong key.
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->validateRecoveryKey(key, reply);
    // The local key is cleared as soon as the call returns, without waiting for the reply.
    key.clear();
}

// Unlike validation, a reply of 9 or 10 gets no special treatment here: whatever status follows
// the cancel goes to the dispatch.
void VexaRecoveryKeyViewController::userCancelledRecoveryKeyEntry() {
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    auto reply = [this, alive](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (!alive.expired())
            proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), clearAndContinue());
    };
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->cancelValidateRecoveryKeyWithCompletionBlock(reply);
}
