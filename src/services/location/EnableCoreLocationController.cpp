/*
 * Builds the pane and holds back the first Continue when the box is off. The checkbox handler and
 * the confirmation sheet both write enableCoreLocation_, so the last of them to act decides the
 * value read on leaving. forwardPaneWithHandler() answers its handler false once and opens the
 * sheet, whose answer moves on through goToNextPane(); naggedForOptIn_ then lets the next attempt
 * pass.
 */
#include "services/location/EnableCoreLocationController.h"

#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"

using namespace platform::ui;

namespace {

constexpr double kCheckboxMargin = 20;

}  // namespace

EnableCoreLocationController::EnableCoreLocationController() : PelwickViewController() {
    setIdentifier(kIdentifier);
    setLogicalSection("CoreLocation");
    // Continue is enabled from the start: leaving the box off is a valid answer, which the
    // confirmation deals with.
    forwardNavigateItem()->setEnabled(true);
    auto layout = std::make_shared<OnboardingTemplateView>(ServicesStrings::localized("ENABLE_CORE_LOCATION_TITLE"),
                                                           ServicesStrings::localized("ENABLE_CORE_LOCATION_HEADER"));
    layout->setIconSymbol("location");
    layout->setSymbolEffects({"appear-up", "wiggle"});
    layout->contentLayoutStyle.set(4);
    layout->setPrivacyLinkIdentifiers({kPrivacyIdentifier});
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

EnableCoreLocationController::~EnableCoreLocationController() { *alive_ = false; }

std::shared_ptr<View> EnableCoreLocationController::loadView() {
    auto toggleView = std::make_shared<View>();
    toggleView->accessibilityIdentifier.set(kToggleView);
    checkbox_ = Button::checkbox(ServicesStrings::localized("ENABLE_CORE_LOCATION_CHECKBOX"),
                                 [this](Control& sender) { setCoreLocationState(sender); });
    checkbox_->accessibilityIdentifier.set(kCheckbox);
    // Matches the initial false of enableCoreLocation_, which the handler updates only when the
    // checkbox acts.
    checkbox_->state.set(ControlState::Off);
    toggleView->addSubview(checkbox_);
    LayoutConstraint::activate({
        checkbox_->leadingAnchor().equalTo(toggleView->leadingAnchor()),
        checkbox_->topAnchor().equalTo(toggleView->topAnchor(), kCheckboxMargin),
        checkbox_->bottomAnchor().equalTo(toggleView->bottomAnchor(), -kCheckboxMargin),
    });
    return toggleView;
}

void EnableCoreLocationController::setCoreLocationState(Control& sender) {
    auto* box = dynamic_cast<Button*>(&sender);
    // Any state other than Off counts as on, and a sender that is not a Button counts as off.
    enableCoreLocation_ = box && box->state() != ControlState::Off;
}

void EnableCoreLocationController::didBecomeVisible() {
    if (auto controller = windowController(); controller && controller->window())
        controller->window()->makeFirstResponder(nullptr);
    if (auto layout = templateView()) layout->startSymbolAnimation();
}

void EnableCoreLocationController::forwardPaneWithHandler(NavigationHandler handler) {
    // Unattended enrollment never sees the question.
    if (shouldAutoAdvance_) naggedForOptIn_ = true;
    if (enableCoreLocation_ || naggedForOptIn_) return handler(*this, true);
    // Both the flag and the refusal come before the sheet. With the box off, the first call gives
    // false and asks; a second one finds the flag set and gives true.
    naggedForOptIn_ = true;
    handler(*this, false);
    showOptOutConfirmation();
}

void EnableCoreLocationController::showOptOutConfirmation() {
    auto layout = templateView();
    Window* window = layout ? layout->window() : nullptr;
    if (!window) {
        // Nothing to ask over: go on as the question's first answer would.
        goToNextPane();
        return;
    }
    confirmation_ = std::make_shared<Alert>();
    confirmation_->setAlertStyle(AlertStyle::Warning);
    confirmation_->setMessageText(ServicesStrings::localized("ENABLE_CORE_LOCATION_CONFIRM_OPT_OUT_TITLE"));
    confirmation_->setInformativeText(ServicesStrings::localized("ENABLE_CORE_LOCATION_CONFIRM_OPT_OUT_MESSAGE"));
    // The order of the two addButton calls matters: the response handler takes the first button as
    // off and the second as on.
    confirmation_->addButton(ServicesStrings::localized("DONT_USE_BUTTON")).accessibilityIdentifier.set(kDontUseButton);
    confirmation_->addButton(ServicesStrings::localized("USE_LOCATION_SERVICES_BUTTON"))
        .accessibilityIdentifier.set(kUseButton);
    // The pane holds the only strong reference to the flag, so expired() turns true once the pane
    // is destroyed. Capturing alive_ itself would keep it from expiring.
    std::weak_ptr<bool> alive = alive_;
    confirmation_->beginSheetModal(*window, [this, alive](long response) {
        if (alive.expired()) return;
        confirmation_.reset();
        if (response == ModalResponse::AlertFirstButton) enableCoreLocation_ = false;
        if (response == ModalResponse::AlertSecondButton) enableCoreLocation_ = true;
        // Moves on from a separate block on the main queue instead of inside the alert's handler.
        // The pane may go away in between, so it is tested again there.
        platform::DispatchQueue::main()->async([this, alive] {
            if (!alive.expired()) goToNextPane();
        });
    });
}
