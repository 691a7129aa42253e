/*
 * Takes a security code and has the agent check it. willBecomeVisible builds an entry view that
 * fits the status information, the view's callbacks enable Continue or move on, and
 * forwardPaneWithHandler sends the code. HXVexaRequiresTolkAuth as the answer means the code was
 * refused and leads to codeRefused; other statuses go to the shared dispatch. The link button
 * opens a sheet with two other ways on: the alternate pane, or a reset through the agent.
 */
#include "cloudaccount/vexa/VexaEnrollmentTolkEntryViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

// The line codeRefused logs is filed under the navigation step that led to it.
constexpr const char* kPane = "-[VexaEnrollmentTolkEntryViewController forwardPaneWithHandler:]";
using platform::cloudaccounts::SecurityCodeEntryView;

}  // namespace

VexaEnrollmentTolkEntryViewController::VexaEnrollmentTolkEntryViewController()
    : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("VEXA_ENTER_SECURITY_CODE_TITLE"), " ");
    layout->setIconSymbol("cirrant");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    layout->setLinkButton(CirrantStrings::localized("VEXA_FORGOT_CODE"),
                          [this](platform::ui::Control&) { approveFromOtherDevicePressed(); });
    setTemplateView(layout);
}

// Also fills the label, placeholder and spinner members. The methods that use them call sharedView
// first, so that these exist.
std::shared_ptr<platform::ui::View> VexaEnrollmentTolkEntryViewController::loadView() {
    auto content = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content->spacing.set(8);
    content->alignment.set(platform::ui::StackAlignment::Leading);
    content->accessibilityIdentifier.set(kInterfaceName);
    instructionalLabel_ = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("VEXA_TOLK_INSTRUCTIONS"));
    content->addArrangedSubview(instructionalLabel_);
    // Left empty here: makeEntryView puts the code field in it and can replace the field without
    // rebuilding the rest.
    passcodePlaceholderView_ = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content->addArrangedSubview(passcodePlaceholderView_);
    incorrectCodeLabel_ = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("VEXA_INCORRECT_CODE"));
    incorrectCodeLabel_->accessibilityIdentifier.set(kIncorrectCodeLabel);
    incorrectCodeLabel_->hidden.set(true);
    content->addArrangedSubview(incorrectCodeLabel_);
    spinner_ = std::make_shared<platform::ui::ProgressIndicator>();
    spinner_->accessibilityIdentifier.set(kSpinner);
    content->addArrangedSubview(spinner_);
    return content;
}

void VexaEnrollmentTolkEntryViewController::willBecomeVisible() {
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    // Stays disabled until codeDidChange finds a code in the entry view.
    if (auto forward = forwardNavigateItem()) forward->setEnabled(false);
    makeEntryView();
}

// Runs each time the pane is about to show, so the field follows the status information of that
// moment and a code typed earlier is dropped with the old view.
void VexaEnrollmentTolkEntryViewController::makeEntryView() {
    auto manager = vexaRecord();
    platform::Value info = manager ? manager->vexaStatusInfo() : platform::Value();
    // A key that is absent counts as false.
    auto flag = [&info](const char* key) {
        const platform::Value* value = info.find(key);
        return value && value->truthValue();
    };
    // Numeric is tested first and wins when both flags are set; with neither flag the kind stays
    // Plain.
    SecurityCodeEntryView::Kind kind = SecurityCodeEntryView::Kind::Plain;
    if (flag(HXVexaStatusInfoKey::kTolkIsNumeric))
        kind = SecurityCodeEntryView::Kind::Numeric;
    else if (flag(HXVexaStatusInfoKey::kTolkIsRandom))
        kind = SecurityCodeEntryView::Kind::Random;
    // Without the length key this stays empty. It is passed on whatever the kind.
    std::optional<std::int64_t> length;
    if (const platform::Value* value = info.find(HXVexaStatusInfoKey::kTolkNumericLength)) length = value->integerValue();
    std::weak_ptr<bool> alive = this->alive();
    // The first callback follows edits. The second moves the flow on, but only when a code is
    // present, so an empty field cannot send a check.
    SecurityCodeEntryView::Delegate delegate{
        [this, alive] {
            if (!alive.expired()) codeDidChange();
        },
        [this, alive] {
            if (!alive.expired() && tolkEntryView_ && tolkEntryView_->hasCode()) goToNextPane();
        }};
    sharedView();
    if (tolkEntryView_) tolkEntryView_->removeFromSuperview();
    tolkEntryView_ = std::make_shared<SecurityCodeEntryView>(kind, length, CirrantStrings::localized("VEXA_TOLK"),
                                                            std::move(delegate));
    passcodePlaceholderView_->addSubview(tolkEntryView_);
    tolkEntryView_->frame.set({0, 0, 260, 28});
    setShowError(false);
}

// Expects willBecomeVisible to have made the entry view; without one the focus step is passed
// over.
void VexaEnrollmentTolkEntryViewController::didBecomeVisible() {
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    if (tolkEntryView_) tolkEntryView_->focus();
}

// An edit hides the message about the last refusal at once. Continue follows the field in both
// directions, so deleting the code disables it again.
void VexaEnrollmentTolkEntryViewController::codeDidChange() {
    setShowError(false);
    if (auto forward = forwardNavigateItem()) forward->setEnabled(tolkEntryView_ && tolkEntryView_->hasCode());
}

void VexaEnrollmentTolkEntryViewController::setShowError(bool show) {
    showError_ = show;
    sharedView();
    incorrectCodeLabel_->hidden.set(!show);
}

void VexaEnrollmentTolkEntryViewController::setShowSpinner(bool show) {
    showSpinner_ = show;
    sharedView();
    if (show)
        spinner_->startAnimation();
    else
        spinner_->stopAnimation();
}

void VexaEnrollmentTolkEntryViewController::forwardPaneWithHandler(NavigationHandler handler) {
    auto agent = userAgent();
    // Answered before the spinner starts and the field is locked, so there is nothing to undo on
    // this path.
    if (!tolkEntryView_ || !agent) return handler(*this, false);
    setShowSpinner(true);
    tolkEntryView_->setEntryEnabled(false);
    std::weak_ptr<bool> alive = this->alive();
    // Answers to the check go through this wrapper. It calls the caller's handler first, then
    // posts the undoing of the spinner and the lock to the main queue; a path that answered
    // without it would leave the field locked and the spinner turning.
    NavigationHandler wrapped = [this, alive, handler = std::move(handler)](ViewNavigating& pane, bool proceed) {
        handler(pane, proceed);
        platform::DispatchQueue::main()->async([this, alive] {
            if (alive.expired()) return;
            setShowSpinner(false);
            if (tolkEntryView_) tolkEntryView_->setEntryEnabled(true);
        });
    };
    agent->validateTolkForVexa(tolkEntryView_->code(), [this, alive, wrapped](std::int64_t status, Devices devices,
                                                                             StatusInfo statusInfo) {
        if (alive.expired()) return;
        // Recorded before the branch, so a refused code leaves its status in the record as well,
        // where the flow items read it.
        if (auto manager = vexaRecord()) manager->setVexaEnrollmentStatus(status);
        // A code was just sent, so being asked for one again means it was not accepted. Status 1,
        // for example, goes to the dispatch, and status 4 to codeRefused.
        if (status != HXVexaRequiresTolkAuth)
            return proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), answering(wrapped));
        codeRefused(status, std::move(devices), std::move(statusInfo), wrapped);
    });
}

// Tells two refusals apart: a reached device limit brings an alert that leads to the alternate
// pane, anything else an error at the field. Both end by answering false, which keeps the flow
// here; as `handler` is the wrapper made by forwardPaneWithHandler, that also stops the spinner
// and unlocks the field.
void VexaEnrollmentTolkEntryViewController::codeRefused(std::int64_t, Devices devices, StatusInfo statusInfo,
                                                        NavigationHandler handler) {
    std::weak_ptr<bool> alive = this->alive();
    const platform::Value* limit = statusInfo ? statusInfo->find(HXVexaStatusInfoKey::kDeviceLimitReached) : nullptr;
    if (limit && limit->truthValue()) {
        HXLOG_AT(kPane, "limit reached using single Tolk");
        // Stored before the alert, whose answer opens the alternate pane. With no devices given, a
        // default Value replaces whatever the record held.
        if (auto manager = vexaRecord()) manager->setVexaDevices(devices.value_or(platform::Value()));
        // The agent's own text is used when it is a string, otherwise the localized fallback.
        auto text = [&statusInfo](const char* key, const char* fallback) {
            const platform::Value* value = statusInfo ? statusInfo->find(key) : nullptr;
            return value && value->stringValue() ? *value->stringValue() : CirrantStrings::localized(fallback);
        };
        showLoginAlertWithTitle(text(HXVexaStatusInfoKey::kLocalizedAlertTitle, "VEXA_DEVICE_LIMIT_TITLE_TOLK"),
                                text(HXVexaStatusInfoKey::kLocalizedAlertMessage, "VEXA_DEVICE_LIMIT_MESSAGE_TOLK"),
                                [this, alive] {
                                    if (alive.expired()) return;
                                    if (auto controller = windowController()) controller->goToAlternatePane();
                                });
    } else {
        // Posted before the handler is answered, so the error is queued ahead of the wrapper's
        // unlocking.
        platform::DispatchQueue::main()->async([this, alive] {
            if (alive.expired()) return;
            setShowError(true);
            if (tolkEntryView_) tolkEntryView_->showIncorrectCode(CirrantStrings::localized("VEXA_INCORRECT_CODE"));
        });
    }
    handler(*this, false);
}

void VexaEnrollmentTolkEntryViewController::approveFromOtherDevicePressed() {
    // Locked while the sheet is up, so each outcome below has to unlock the controls again.
    setControlsEnabled(false);
    auto build = [=]() {
        auto alert = std::make_shared<platform::ui::Alert>();
        // The order of these calls fixes the response codes tested below: approve is the first
        // button, cancel the second and reset the third. Moving one changes what the answers do.
        alert->addButton(CirrantStrings::localized("VEXA_TOLK_FORGOT_APPROVE"));
        alert->addButton(PelwickStrings::localized("CANCEL_BUTTON"));
        alert->addButton(CirrantStrings::localized("VEXA_TOLK_FORGOT_RESET"));
        alert->setMessageText(CirrantStrings::localized("VEXA_TOLK_FORGOT_TITLE"));
        alert->setInformativeText(CirrantStrings::localized("VEXA_TOLK_FORGOT_HEADER"));
        alert->setAlertStyle(platform::ui::AlertStyle::Informational);
        return alert;
    };
    std::weak_ptr<bool> alive = this->alive();
    showSheet(build, [this, alive](long response) {
        if (alive.expired()) return;
        if (response == platform::ui::ModalResponse::AlertFirstButton) {
            if (auto controller = windowController()) controller->goToAlternatePane();
            return setControlsEnabled(true);
        }
        // Cancel, or any response other than the third button, only makes the pane usable again.
        if (response != platform::ui::ModalResponse::AlertThirdButton) return setControlsEnabled(true);
        auto agent = userAgent();
        // Shared by the agent's reply and the case without an agent. The controls stay locked
        // until the dispatch answers.
        auto reset = [this, alive](std::int64_t status, Devices devices, StatusInfo statusInfo) {
            if (alive.expired()) return;
            proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo),
                                      [alive](VexaViewControllerBase& pane, bool proceed) {
                                          // Navigation and unlocking touch the interface, so they
                                          // are posted to the main queue. The flow moves on only
                                          // when `proceed` is true, but the controls are unlocked
                                          // either way.
                                          platform::DispatchQueue::main()->async([&pane, alive, proceed] {
                                              if (alive.expired()) return;
                                              if (proceed) pane.goToNextPane();
                                              pane.setControlsEnabled(true);
                                          });
                                      });
        };
        // A missing agent is treated as status 12 with no devices or information, so both cases
        // take the same way on.
        if (!agent) return reset(HXVexaStatusUnknown, std::nullopt, std::nullopt);
        agent->resetVexaAccountState(reset);
    });
}
