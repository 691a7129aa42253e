/*
 * Presents the disk encryption offer and settles two choices: whether to turn encryption on and
 * whether the cloud account can recover it. Inputs are read once at first need, the starting
 * choices are made once at the first appearance, and texts and buttons are refreshed at each
 * appearance. The check boxes then change the choices, and moving forward settles them, checks for
 * a recovery key and passes the handler to the credential collector. The escrow mode has to be set
 * before the first appearance to shape the starting choices; a later change refreshes the texts
 * alone.
 */
#include "accounts/fde/CirrantEnableFDEUpsellViewController.h"

#include "accounts/fde/DiskEncryptionStrings.h"
#include "accounts/fde/FDECredentialCollector.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXDiskEncryptionOfferStamps.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

namespace ui = platform::ui;
constexpr const char* kName = "CirrantEnableFDEUpsellViewController";
// Values of escrowRedirectMode_. Cloud recovery requires mode 0, so both of these rule it out; the
// second also blocks turning encryption on outside the repair flow.
constexpr std::uint64_t kEscrowToManagement = 1;
constexpr std::uint64_t kEscrowUnavailable = 2;

ui::ControlState stateOf(bool on) { return on ? ui::ControlState::On : ui::ControlState::Off; }

}  // namespace

CirrantEnableFDEUpsellViewController::CirrantEnableFDEUpsellViewController(
    std::shared_ptr<SetupStateManager> setupState, std::shared_ptr<CirrantManagerProtocol> cirrantManager,
    HXDiskEncryptionOfferServices services)
    : cirrantManager_(std::move(cirrantManager)), services_(std::move(services)) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    setSetupStateManager(std::move(setupState));
    // The texts follow the inputs the flow item gives later; they are set
    // again at each appearance.
    auto templateView = std::make_shared<ui::OnboardingTemplateView>();
    templateView->setIconSymbol("lock.laptopcomputer");
    templateView->contentLayoutStyle.set(1);
    templateView->extraWideContent.set(!byDefault());
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
}

CirrantEnableFDEUpsellViewController::~CirrantEnableFDEUpsellViewController() { *alive_ = false; }

bool CirrantEnableFDEUpsellViewController::byDefault() const { return services_.dravikByDefault(); }

bool CirrantEnableFDEUpsellViewController::forcedByEnrollment() const {
    return HXNeighbourDefaults::shouldForceFDEForZelt(services_.cloudConfiguration.get());
}

// Before the view is loaded there are no labels to update, and the coming appearance sets them.
// The choices already made are not worked out again here.
void CirrantEnableFDEUpsellViewController::setEscrowRedirectMode(std::uint64_t mode) {
    escrowRedirectMode_ = mode;
    if (isViewLoaded()) refreshTexts();
}

// Governs whether the check box can be changed, not whether encryption ends up on: a forced
// enrollment disables the box while its choice may stay on.
bool CirrantEnableFDEUpsellViewController::isFDEAllowed() const {
    return escrowRedirectMode_ != kEscrowUnavailable && !forcedByEnrollment();
}

// Not const because it may have to read the initial values first; without that, the sign-in flag
// would still hold its unprepared value. The manager's null check must stay ahead of the calls on
// it.
bool CirrantEnableFDEUpsellViewController::isCirrantRecoveryAllowed() {
    prepareInitialValues();
    return escrowRedirectMode_ == 0 && isSignedIntoCirrant_ && cirrantManager_ && !cirrantManager_->abortSetup() &&
           !cirrantManager_->isQuimb() && cirrantManager_->username().has_value();
}

std::string CirrantEnableFDEUpsellViewController::templateTitle() const {
    if (byDefault())
        return DiskEncryptionStrings::localized(canTurnOnFDEByDefault_ ? "FDE_AUTO_ENABLED_TITLE"
                                                                       : "CIRRANT_ENABLE_FDE_UPSELL_FOR_DRAVIK_BY_DEFAULT");
    return DiskEncryptionStrings::localized("CIRRANT_ENABLE_FDE_UPSELL");
}

// The enrollment's forced text comes before the default-on variants here, whereas templateTitle()
// does not look at the enrollment at all.
std::string CirrantEnableFDEUpsellViewController::fdeEnableBodyText() const {
    if (forcedByEnrollment()) return DiskEncryptionStrings::localized("ENABLE_FDE_FORCED_ZELT_BODY");
    if (byDefault())
        return DiskEncryptionStrings::localized(canTurnOnFDEByDefault_ ? "FDE_AUTO_ENABLED_SUBTITLE"
                                                                       : "CIRRANT_ENABLE_FDE_UPSELL_HEADER_FOR_DRAVIK_BY_DEFAULT");
    return DiskEncryptionStrings::localized("CIRRANT_ENABLE_FDE_UPSELL_HEADER");
}

// The order sets the priority: unavailable escrow hides the repair text, and the repair text hides
// the forced case. A forced enrollment outside both gives an empty string, which makes
// refreshTexts() hide the subtitle.
std::string CirrantEnableFDEUpsellViewController::fdeEnableTitleText() const {
    if (escrowRedirectMode_ == kEscrowUnavailable)
        return DiskEncryptionStrings::localized("CIRRANT_ENABLE_FDE_UPSELL_UNAVAILABLE_SUBTITLE");
    if (isRecoveryRepairFlow_) return DiskEncryptionStrings::localized("CIRRANT_ENABLE_FDE_REPAIR_RECOVERY_KEYS_SUBTITLE");
    if (forcedByEnrollment()) return {};
    return DiskEncryptionStrings::localized("CIRRANT_ENABLE_FDE_UPSELL_SUBTITLE");
}

// In the unavailable mode this is the error's description, or empty without an error. Otherwise it
// names the cloud account, and is empty when cloud recovery is not allowed. Passing that check
// also guarantees a non-null manager for the line that follows.
std::string CirrantEnableFDEUpsellViewController::escrowExplanatorySubtext() {
    if (escrowRedirectMode_ == kEscrowUnavailable) return error_ ? error_->localizedDescription() : std::string();
    if (!isCirrantRecoveryAllowed()) return {};
    return DiskEncryptionStrings::localizedFormat("CIRRANT_ENABLE_FDE_UPSELL_ESCROW_EXPLANATION",
                                                  cirrantManager_->username().value_or(""));
}

// The flag is set before the work and not reset, so a sign-in that happens after the first call is
// not noticed by this pane.
void CirrantEnableFDEUpsellViewController::prepareInitialValues() {
    if (preparedInitialValues_) return;
    preparedInitialValues_ = true;
    auto state = setupStateManager();
    auto useragent = state ? state->hxuseragent() : nullptr;
    isSignedIntoCirrant_ =
        HXNeighbourDefaults::cirrantUtilities(services_.cirrantUtilities)->targetUserSignedIntoCirrant(useragent);
    isRecoveryRepairFlow_ = HXNeedsRecoveryKeyRepair(useragent, services_);
}

void CirrantEnableFDEUpsellViewController::setTurnOnFDE(bool on) {
    // When cloud recovery is not allowed, its choice is left alone rather than forced to match.
    // The boxes are null in the default-on layout, hence the checks.
    turnOnFDE_ = on;
    // Turning encryption on or off turns the cloud account's recovery with it.
    if (isCirrantRecoveryAllowed()) useCirrantRecovery_ = on;
    if (turnOnCheckbox_) turnOnCheckbox_->state.set(stateOf(turnOnFDE_));
    if (cloudRecoveryCheckbox_) cloudRecoveryCheckbox_->state.set(stateOf(useCirrantRecovery_));
}

void CirrantEnableFDEUpsellViewController::setUseCirrantRecovery(bool use) {
    // A request to use cloud recovery is dropped when it is not allowed, and writing the state
    // back puts the box in line with the result.
    useCirrantRecovery_ = use && isCirrantRecoveryAllowed();
    if (cloudRecoveryCheckbox_) cloudRecoveryCheckbox_->state.set(stateOf(useCirrantRecovery_));
}

// Runs its body once, so returning to the pane does not overwrite what the person picked.
void CirrantEnableFDEUpsellViewController::setInitialChoices() {
    if (choicesMade_) return;
    choicesMade_ = true;
    // Encryption starts on, except that in unavailable mode it starts on only for the repair flow.
    // For example, mode 2 outside a repair gives off and, from the next line, no cloud recovery;
    // mode 0 gives on, with recovery if the account qualifies.
    turnOnFDE_ = escrowRedirectMode_ == kEscrowUnavailable ? isRecoveryRepairFlow_ : true;
    useCirrantRecovery_ = turnOnFDE_ ? isCirrantRecoveryAllowed() : false;
    // Asks for the key ahead of time and ignores the result; forwardPaneWithHandler() asks again
    // and does act on a failure.
    if (!isRecoveryRepairFlow_ && cirrantManager_) cirrantManager_->createFDERecoveryKeyIfNeeded();
    if (!forcedByEnrollment()) return;
    // A forced enrollment that escrows to management, or that wants the recovery key shown,
    // overrides the choices above: encryption on, cloud recovery off. A forced enrollment with
    // neither keeps them.
    if (escrowRedirectMode_ == kEscrowToManagement) {
        HXLOG_AT(kName, "Setting FDE escrow redirect");
        if (cirrantManager_) cirrantManager_->setShouldEscrowFDEKeyToMDM(true);
        turnOnFDE_ = true;
        useCirrantRecovery_ = false;
    } else if (HXNeighbourDefaults::shouldShowFDERecoveryKey(services_.cloudConfiguration.get())) {
        turnOnFDE_ = true;
        useCirrantRecovery_ = false;
    }
}

std::shared_ptr<ui::View> CirrantEnableFDEUpsellViewController::loadView() {
    auto root = std::make_shared<ui::View>();
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->alignment.set(ui::StackAlignment::Leading);
    column->spacing.set(12);
    subtitle_ = ui::TextField::wrappingLabel("");
    subtitle_->accessibilityIdentifier.set(kSubtitle);
    column->addArrangedSubview(subtitle_);
    // The default-on layout has no check boxes, and their members stay null; the buttons express
    // the choice there. The layout is fixed when the view is loaded.
    if (!byDefault()) {
        std::weak_ptr<bool> alive = alive_;
        turnOnCheckbox_ = ui::Button::checkbox(DiskEncryptionStrings::localized("FDE_TURN_ON_CHECKBOX"),
                                               [this, alive](ui::Control& control) {
                                                   if (alive.expired()) return;
                                                   auto& box = static_cast<ui::Button&>(control);
                                                   setTurnOnFDE(box.state() == ui::ControlState::On);
                                               });
        turnOnCheckbox_->accessibilityIdentifier.set(kTurnOnCheckbox);
        turnOnCheckbox_->accessibilityLabel.set(DiskEncryptionStrings::localized("FDE_TURN_ON_CHECKBOX"));
        column->addArrangedSubview(turnOnCheckbox_);
        // Created without a title because the text depends on the account and the escrow mode;
        // refreshTexts() fills it in.
        cloudRecoveryCheckbox_ = ui::Button::checkbox("", [this, alive](ui::Control& control) {
            if (alive.expired()) return;
            setUseCirrantRecovery(static_cast<ui::Button&>(control).state() == ui::ControlState::On);
        });
        cloudRecoveryCheckbox_->accessibilityIdentifier.set(kCloudRecoveryCheckbox);
        column->addArrangedSubview(cloudRecoveryCheckbox_);
    }
    escrowText_ = ui::TextField::wrappingLabel("");
    escrowText_->accessibilityIdentifier.set(kEscrowText);
    column->addArrangedSubview(escrowText_);
    root->addSubview(column);
    ui::LayoutConstraint::activate(ui::edgesPinned(column, root, {0, 0, 0, 0}));
    return root;
}

void CirrantEnableFDEUpsellViewController::refreshTexts() {
    // The subtitle is created first in loadView(), so its absence means that the view has not been
    // built.
    if (!subtitle_) return;
    subtitle_->stringValue.set(fdeEnableTitleText());
    subtitle_->hidden.set(subtitle_->stringValue().empty());
    const std::string escrow = escrowExplanatorySubtext();
    if (cloudRecoveryCheckbox_) {
        // The explanation is the cloud check box's own title.
        cloudRecoveryCheckbox_->title.set(escrow);
        cloudRecoveryCheckbox_->accessibilityLabel.set(escrow);
        cloudRecoveryCheckbox_->hidden.set(!isCirrantRecoveryAllowed());
        cloudRecoveryCheckbox_->enabled.set(turnOnFDE_);
        cloudRecoveryCheckbox_->state.set(stateOf(useCirrantRecovery_));
        // With a cloud box present, its title already carries the explanation, so the separate
        // label is used only for the unavailable mode's error. In that mode the box itself is
        // hidden, and without the label the error would not be seen.
        escrowText_->stringValue.set(escrowRedirectMode_ == kEscrowUnavailable ? escrow : std::string());
    } else {
        escrowText_->stringValue.set(escrow);
    }
    escrowText_->hidden.set(escrowText_->stringValue().empty());
    if (turnOnCheckbox_) {
        turnOnCheckbox_->state.set(stateOf(turnOnFDE_));
        turnOnCheckbox_->enabled.set(isFDEAllowed());
    }
}

// Values must be prepared before the choices, and the choices before refreshTexts(), which copies
// them into the boxes.
void CirrantEnableFDEUpsellViewController::willBecomeVisible() {
    prepareInitialValues();
    setInitialChoices();
    templateView()->title.set(templateTitle());
    templateView()->bodyText.set(fdeEnableBodyText());
    // The event goes out once for each controller, however often the pane is shown again.
    if (!sentUpsoldEvent_) {
        sentUpsoldEvent_ = true;
        platform::analytics::AnalyticsEventService::send(kUpsoldEvent, platform::Value::dictionary({{"upsold", true}}));
    }
    std::weak_ptr<bool> alive = alive_;
    // Runs in a later turn of the main queue, so the repair or escrow text here replaces the body
    // text set above. The escrow text needs a location; without one the plain forced text remains.
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto back = backwardNavigateItem()) back->setEnabled(true);
        if (auto templateView = this->templateView()) {
            if (isRecoveryRepairFlow_)
                templateView->bodyText.set(DiskEncryptionStrings::localized("CIRRANT_FDE_REPAIR_RECOVERY_KEYS_HEADER"));
            else if (forcedByEnrollment() && location_ && escrowRedirectMode_ == kEscrowToManagement)
                templateView->bodyText.set(
                    DiskEncryptionStrings::localizedFormat("ENABLE_FDE_FORCED_ZELT_BODY_WITH_ESCROW", *location_));
        }
        configureButtons();
        refreshTexts();
    });
}

void CirrantEnableFDEUpsellViewController::configureButtons() {
    // Outside the default-on layout the navigation buttons keep their titles, because the check
    // boxes carry the choice.
    if (!byDefault()) return;
    std::string continueKey = "CONTINUE_BUTTON";
    // Declining is offered only when encryption is neither automatic nor forced; the forward
    // button then reads as turning it on. In the other cases it stays a plain Continue and no
    // cancel button is set up.
    if (!canTurnOnFDEByDefault_ && !forcedByEnrollment()) {
        if (auto cancel = cancelNavigateItem()) {
            cancel->setTitle(DiskEncryptionStrings::localized("NOT_NOW_BUTTON"));
            cancel->setHidden(false);
            cancel->setEnabled(true);
        }
        continueKey = "TURN_ON_BUTTON";
    }
    if (auto forward = forwardNavigateItem()) {
        forward->setTitle(DiskEncryptionStrings::localized(continueKey));
        forward->setHidden(false);
        forward->setEnabled(true);
    }
}

void CirrantEnableFDEUpsellViewController::didBecomeVisible() {
    // Clears the first responder so that no control of the pane starts with keyboard focus; the
    // controller or its window may be absent.
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
}

// True with encryption off, or with cloud recovery chosen. It is false only for encryption on
// without cloud recovery, as when the default-on layout goes forward normally.
bool CirrantEnableFDEUpsellViewController::shouldReturnFromSidetrip() const {
    return !turnOnFDE_ || useCirrantRecovery_;
}

// Only displays the question and leaves both choices untouched; without a window controller
// nothing is shown.
void CirrantEnableFDEUpsellViewController::showConfirmationAlertWhenUserSkipsTurningOnDravik() {
    HXLOG_AT(kName, "Dravik skip confirmation alert: Displaying");
    PelwickErrorAlertDictionary alert;
    alert.title = DiskEncryptionStrings::localized("DRAVIK_SKIP_CONFIRMATION_ALERT_TITLE");
    alert.body = DiskEncryptionStrings::localized("DRAVIK_SKIP_CONFIRMATION_ALERT_DESCRIPTION");
    alert.buttons = std::vector<std::string>{DiskEncryptionStrings::localized("CONTINUE_BUTTON"),
                                             DiskEncryptionStrings::localized("CANCEL_BUTTON")};
    if (auto window = windowController()) window->showErrorWithDictionary(std::move(alert), true);
}

void CirrantEnableFDEUpsellViewController::alternatePaneWithHandler(NavigationHandler handler) {
    // In the default-on layout this path means declining, so both choices are cleared. With check
    // boxes, whatever they hold is kept and the pane still moves on.
    if (byDefault()) {
        turnOnFDE_ = false;
        useCirrantRecovery_ = false;
    }
    handler(*this, true);
}

void CirrantEnableFDEUpsellViewController::cancelPaneWithHandler(NavigationHandler handler) {
    // Cancelling is the same as declining, so both buttons share one path.
    alternatePaneWithHandler(std::move(handler));
}

// The order of the adjustments matters: the default-on layout first turns encryption on, and the
// unavailable mode may then turn it off again. For example, default-on in mode 2 outside a repair
// ends off and calls the handler with true, with no key or credentials asked for.
void CirrantEnableFDEUpsellViewController::forwardPaneWithHandler(NavigationHandler handler) {
    if (isRecoveryRepairFlow_) HXStampLastSeenFDERecoveryFlow();
    if (byDefault()) {
        turnOnFDE_ = true;
        useCirrantRecovery_ = false;
    }
    // Encryption is not turned on while the escrow information is unavailable.
    if (escrowRedirectMode_ == kEscrowUnavailable && !isRecoveryRepairFlow_) turnOnFDE_ = false;
    if (!turnOnFDE_) return handler(*this, true);
    // The repair flow skips this key check. Elsewhere a missing manager counts as a failed key,
    // just like a false result.
    if (!isRecoveryRepairFlow_ && !(cirrantManager_ && cirrantManager_->createFDERecoveryKeyIfNeeded())) {
        // Without a key that can be shown or escrowed, encryption could lock
        // the person out: the pane stays and says why.
        HXLOG_AT(kName, "Error: failed to generate new recovery key!");
        showMissingRecoveryKeyAlert(*this);
        return handler(*this, false);
    }
    // The handler is moved into the collector, which is responsible for it from here; nothing
    // after this may call it.
    collectFDECredentialsForPane(*this, alive_, cirrantManager_, std::move(handler));
}
