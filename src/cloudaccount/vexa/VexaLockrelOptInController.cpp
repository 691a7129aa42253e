/*
 * Offers the choice to use credential-store sync or not, and supplies the alert sheets for
 * recovering that store. The two radio buttons share one click handler, which stores the choice as
 * 0 or 1 and redraws both; the flow item reads it when the pane is left. The sheet functions below
 * are free functions that do not touch the controller: each builds its alert with recoverySheet,
 * shows it with begin, and reports through the caller's completion, either with the raw response
 * or with a decoded choice.
 */
#include "cloudaccount/vexa/VexaLockrelOptInController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

VexaLockrelOptInController::VexaLockrelOptInController() : CirrantViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("CIRRANT_OPTIN_LOCKREL_TITLE"), CirrantStrings::localized("CIRRANT_ENABLE_LOCKREL_HEADER"));
    layout->setIconSymbol("key.cirrant");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    // The template's privacy link shows the notice through the privacy presenter.
    layout->setPrivacyLinkIdentifiers({kPrivacyIdentifier});
    setTemplateView(layout);
}

std::shared_ptr<platform::ui::View> VexaLockrelOptInController::loadView() {
    auto content = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content->spacing.set(8);
    content->alignment.set(platform::ui::StackAlignment::Leading);
    content->accessibilityIdentifier.set(kInterfaceName);
    content->addArrangedSubview(
        platform::ui::TextField::wrappingLabel(CirrantStrings::localized("CIRRANT_LOCKREL_EXPLANATION")));
    // One handler serves both buttons and tells them apart by the sender's address.
    auto clicked = [this](platform::ui::Control& sender) { lockrelRadioButtonClicked(sender); };
    useLockrelButton_ = platform::ui::Button::radio(CirrantStrings::localized("CIRRANT_LOCKREL_USE"), clicked);
    useLockrelButton_->accessibilityIdentifier.set(kUseButton);
    // Sets only how the button looks. setupLockrelOrNot_ is not written here, so its starting
    // value has to mean the same choice, 0.
    useLockrelButton_->state.set(platform::ui::ControlState::On);
    dontUseLockrelButton_ = platform::ui::Button::radio(CirrantStrings::localized("CIRRANT_LOCKREL_DONT_USE"), clicked);
    dontUseLockrelButton_->accessibilityIdentifier.set(kDontUseButton);
    content->addArrangedSubview(useLockrelButton_);
    content->addArrangedSubview(dontUseLockrelButton_);
    return content;
}

void VexaLockrelOptInController::willBecomeVisible() {
    // Takes back the abort that the flow item sets when sync is declined, so a user who returns to
    // this pane starts afresh. A manager that is not a CirrantManager is left alone.
    if (auto record = std::dynamic_pointer_cast<CirrantManager>(cirrantManager())) record->setAbortSyncSetup(false);
}

void VexaLockrelOptInController::didBecomeVisible() {
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
}

void VexaLockrelOptInController::showInfoSheet() {
    if (auto layout = templateView()) layout->choosePrivacyLink();
}

// Keeps exactly one button On. Clicking the don't-use button stores 1, so use is false: the first
// button goes Off, the second On, and the flow item later reads sync as off. A sender that is
// neither button changes nothing.
void VexaLockrelOptInController::lockrelRadioButtonClicked(const platform::ui::Control& sender) {
    sharedView();
    if (&sender == useLockrelButton_.get())
        setupLockrelOrNot_.store(0);
    else if (&sender == dontUseLockrelButton_.get())
        setupLockrelOrNot_.store(1);
    else
        return;
    // Both states are derived from the stored value, not from the sender, so the display cannot
    // disagree with what the flow item will read.
    const bool use = setupLockrelOrNot_.load() == 0;
    useLockrelButton_->state.set(use ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
    dontUseLockrelButton_->state.set(use ? platform::ui::ControlState::Off : platform::ui::ControlState::On);
}

// --- the recovery sheets

namespace {

// Buttons are added in the order given, and the callers decode the answer by position, so
// reordering a list changes what a response means.
std::shared_ptr<platform::ui::Alert> recoverySheet(const char* title, const char* message,
                                                   std::initializer_list<std::string> buttons) {
    auto alert = std::make_shared<platform::ui::Alert>();
    for (const auto& button : buttons) alert->addButton(button);
    alert->setMessageText(CirrantStrings::localized(title));
    alert->setInformativeText(CirrantStrings::localized(message));
    alert->setAlertStyle(platform::ui::AlertStyle::Warning);
    return alert;
}

void begin(const std::shared_ptr<platform::ui::Alert>& alert, platform::ui::Window& window,
           std::function<void(long)> ended) {
    // The sheet lives until it has answered.
    alert->beginSheetModal(window, [alert, ended = std::move(ended)](long response) { ended(response); });
}

}  // namespace

// Has a single button, so the response is passed on undecoded.
void HXShowApproveFromAnotherDeviceSheetOnWindow(platform::ui::Window& window, std::function<void(long)> completion) {
    begin(recoverySheet("CIRRANT_LOCKREL_APPROVE_FROM_ANOTHER_TITLE", "CIRRANT_LOCKREL_APPROVE_FROM_ANOTHER_MESSAGE",
                        {PelwickStrings::localized("OK_BUTTON")}),
          window, std::move(completion));
}

void HXShowSoftLimitSheetOnWindow(platform::ui::Window& window, std::function<void(bool verify)> completion) {
    begin(recoverySheet("CIRRANT_LOCKREL_RELYRA_VERIFICATION_REQUIRED_TITLE",
                        "CIRRANT_LOCKREL_RELYRA_VERIFICATION_REQUIRED_MESSAGE",
                        {CirrantStrings::localized("CIRRANT_LOCKREL_RELYRA_VERIFY_WITH_MENDRIX_BUTTON"),
                         CirrantStrings::localized("CIRRANT_LOCKREL_RELYRA_SET_UP_LATER_BUTTON")}),
          window, [completion = std::move(completion)](long response) {
              // Only the first button means verify. Any other response, including a sheet ended
              // without a choice, is reported as false, the set-up-later answer.
              const bool verify = response == platform::ui::ModalResponse::AlertFirstButton;
              HXLog(verify ? "User chose to verify with Corvane Support" : "User chose to set up later");
              completion(verify);
          });
}

// The first button changes with offerOtherDevice: the other-device choice when true, Cancel when
// false. Reset is second in both cases, so its test needs no flag.
void HXShowHardLimitSheetOnWindow(platform::ui::Window& window, bool offerOtherDevice,
                                  std::function<void(HXHardLimitResponse)> completion) {
    begin(recoverySheet("CIRRANT_LOCKREL_RELYRA_HARD_LIMIT_TITLE", "CIRRANT_LOCKREL_RELYRA_HARD_LIMIT_MESSAGE",
                        {offerOtherDevice ? CirrantStrings::localized("CIRRANT_LOCKREL_RELYRA_TOLK_OTHER")
                                          : PelwickStrings::localized("CANCEL_BUTTON"),
                         CirrantStrings::localized("CIRRANT_LOCKREL_RELYRA_RESET_OK")}),
          window, [offerOtherDevice, completion = std::move(completion)](long response) {
              // The flag must be tested along with the position. With offerOtherDevice false, a
              // first-button response fails this test and the next one and ends as Cancel; with it
              // true, the same response means UseOtherDevice.
              if (response == platform::ui::ModalResponse::AlertFirstButton && offerOtherDevice) {
                  HXLog("User chose to use other device");
                  return completion(HXHardLimitResponse::UseOtherDevice);
              }
              if (response == platform::ui::ModalResponse::AlertSecondButton) {
                  HXLog("User chose to reset Cirrant Lockrel");
                  return completion(HXHardLimitResponse::Reset);
              }
              // Cancel, Escape, or a sheet ended without a choice never resets.
              HXLog("User chose to cancel");
              completion(HXHardLimitResponse::Cancel);
          });
}

// Only informs, like the approval sheet: one OK button, with the raw response handed to the
// completion.
void HXShowSMSContactSheetOnWindow(platform::ui::Window& window, std::function<void(long)> completion) {
    begin(recoverySheet("CIRRANT_LOCKREL_SMS_MENDRIX_CONTACT_TITLE", "CIRRANT_LOCKREL_SMS_MENDRIX_CONTACT_MESSAGE",
                        {PelwickStrings::localized("OK_BUTTON")}),
          window, std::move(completion));
}
