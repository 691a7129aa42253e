/*
 * Shows the several-codes offer and, on Continue, sends the choice to the per-user agent. The
 * agent's status, devices and details go to proceedWithCoreVexaStatus, together with a wrapper
 * around the flow's handler that also ends the spinner. The agent's reply and the queued spinner
 * stop each check a weak token first, so neither touches a pane that has gone.
 */
#include "cloudaccount/vexa/VexaMultipleTolksOptInController.h"

#include "app/panes/NavigateItem.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

VexaMultipleTolksOptInController::VexaMultipleTolksOptInController() : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("CIRRANT_OPTIN_LOCKREL_TITLE"), CirrantStrings::localized("CIRRANT_ENABLE_LOCKREL_HEADER"));
    layout->setIconSymbol("key.cirrant");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

std::shared_ptr<platform::ui::View> VexaMultipleTolksOptInController::loadView() {
    auto content = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content->spacing.set(8);
    content->alignment.set(platform::ui::StackAlignment::Leading);
    content->accessibilityIdentifier.set(kInterfaceName);
    informativeTextField_ =
        platform::ui::TextField::wrappingLabel(CirrantStrings::localized("VEXA_MULTIPLE_TOLKS_EXPLANATION"));
    content->addArrangedSubview(informativeTextField_);
    circularProgressSpinner_ = std::make_shared<platform::ui::ProgressIndicator>();
    circularProgressSpinner_->accessibilityIdentifier.set(kSpinner);
    content->addArrangedSubview(circularProgressSpinner_);
    return content;
}

void VexaMultipleTolksOptInController::willBecomeVisible() {
    if (auto record = vexaRecord()) record->setAbortSyncSetup(false);
    HXStampSawSyncSetup();
}

// Each showing starts again from 0, the choice that turns the codes on, and with Back disabled.
void VexaMultipleTolksOptInController::didBecomeVisible() {
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    setupMultipleTolksOrNot_.store(0);
}

// loadView creates the spinner, so the shared view is asked for before the pointer is used.
void VexaMultipleTolksOptInController::setShowSpinner(bool show) {
    showSpinner_ = show;
    sharedView();
    if (show)
        circularProgressSpinner_->startAnimation();
    else
        circularProgressSpinner_->stopAnimation();
}

void VexaMultipleTolksOptInController::forwardPaneWithHandler(NavigationHandler handler) {
    setShowSpinner(true);
    std::weak_ptr<bool> alive = this->alive();
    // The flow's handler runs first and may let go of the pane, so the spinner stop is queued on
    // the main queue and checks the token again there.
    auto wrapped = [this, alive, handler = std::move(handler)](VexaViewControllerBase& pane, bool proceed) {
        handler(pane, proceed);
        platform::DispatchQueue::main()->async([this, alive] {
            if (!alive.expired()) setShowSpinner(false);
        });
    };
    auto reply = [this, alive, wrapped](std::int64_t status, Devices devices, StatusInfo statusInfo) {
        if (!alive.expired()) proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), wrapped);
    };
    auto agent = userAgent();
    // With no agent, the unknown status takes the same path as a real reply, so the shared
    // dispatch still decides what follows.
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    // The agent's flag runs opposite to the stored number: 0 is sent as true, 1 as false.
    agent->setMultipleTolksEnabled(setupMultipleTolksOrNot_.load() == 0, reply);
}
