#include "cloudaccount/signin/CirrantLoginRepromptViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantAuthResults.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/CorvaneIDSignInController.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/cloudaccounts/ServiceOwnersManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using platform::cloudaccounts::AssistantOutcome;
using platform::cloudaccounts::AuthenticationAssistant;
using platform::cloudaccounts::AuthenticationContext;
using platform::cloudaccounts::ServiceType;

namespace {

constexpr const char* kPane = "-[CirrantLoginRepromptViewController]";
constexpr const char* kTimerKey = "reprompt";
constexpr const char* kTimerDomain = "corvane.arvenel.Kivora.cirrant_time";
constexpr const char* kOptInKey = "cirrant_reprompt";

}  // namespace

CirrantLoginRepromptViewController::CirrantLoginRepromptViewController()
    : CirrantSignInPaneBase(kInterfaceName, kValidationErrorField) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    if (auto forward = forwardNavigateItem()) forward->setEnabled(true);
    if (auto cancel = cancelNavigateItem()) {
        cancel->setTitle(CirrantStrings::localized("SET_UP_LATER_BUTTON_TITLE"));
        cancel->setEnabled(true);
        cancel->setHidden(false);
    }
    assistant_->setCreateAccountHidden(true);
    auto templateView =
        std::make_shared<platform::ui::OnboardingTemplateView>(CirrantStrings::localized("CIRRANT_LOGIN_TITLE"));
    templateView->icon.set(corvaneAccountHeaderImage());
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
}

std::shared_ptr<platform::ui::View> CirrantLoginRepromptViewController::loadView() {
    instructionalLabel_ = platform::ui::TextField::wrappingLabel(std::string());
    instructionalLabel_->accessibilityIdentifier.set(kInstructionalLabel);
    return makeContent(instructionalLabel_);
}

std::shared_ptr<CirrantManager> CirrantLoginRepromptViewController::record() const {
    return std::dynamic_pointer_cast<CirrantManager>(cirrantManager());
}

std::string CirrantLoginRepromptViewController::setupString() const {
    std::string format = CirrantStrings::localized(offerSeekra_ ? "CIRRANT_REPROMPT_SEEKRA_SETUP" : "CIRRANT_REPROMPT_SETUP");
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, signedInAccount_);
    return format;
}

void CirrantLoginRepromptViewController::willBecomeVisible() {
    CirrantViewControllerBase::willBecomeVisible();
    attachAssistant();
    if (!signedInAccountTaken_) {
        signedInAccountTaken_ = true;
        auto cirrant = cirrantManager();
        signedInAccount_ = cirrant ? cirrant->username().value_or(std::string()) : std::string();
    }
    sharedView();
    instructionalLabel_->stringValue.set(setupString());
    instructionalLabel_->accessibilityLabel.set(setupString());
    startAuthentication();
    HXStampSawCirrantSetup();
    sendPerUserStateToAgent(kPane);
    showValidationError({});
    resetAccumulatedSignInState();
    if (auto forward = forwardNavigateItem()) forward->setEnabled(true);
    setHelperProcessesAllowed(true);
}

void CirrantLoginRepromptViewController::startAuthentication() {
    if (auto layout = templateView()) layout->title.set(CirrantStrings::localized("CIRRANT_LOGIN_TITLE"));
    if (auto forward = forwardNavigateItem()) forward->setTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
    if (auto back = backwardNavigateItem()) back->setTitle(PelwickStrings::localized("BACK_BUTTON"));
    if (assistantContext_) assistantContext_->revokeButtonControl();
    auto context = std::make_shared<AuthenticationContext>();
    context->isUsernameEditable = false;
    context->username = signedInAccount_;
    context->offerSecurityUpgrade = true;
    context->serviceType = ServiceType::Cloud;
    assistantContext_ = context;
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->startTimerForKey(kTimerKey, kTimerDomain);
    std::weak_ptr<bool> alive = alive_;
    assistant_->authenticate(context, [this, alive](AssistantOutcome outcome) {
        if (!alive.expired()) authenticationFinished(std::move(outcome));
    });
    context->grantButtonControl();
}

void CirrantLoginRepromptViewController::authenticationFinished(AssistantOutcome outcome) {
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->endTimerForKey(kTimerKey, kTimerDomain);
    if (outcome.error)
        HXLOGF_AT(kPane, "Authentication returned with error: {}", HXSafeErrorString(outcome.error));
    else
        HXLOG_AT(kPane, "Authentication returned");
    if (assistantContext_) assistantContext_->revokeButtonControl();
    if (!outcome.error && outcome.results.isDictionary()) return authenticationCompleted(std::move(outcome));
    const std::int64_t code = outcome.error ? outcome.error->code : 0;
    if (code == AuthenticationAssistant::kWentBack) {
        if (auto window = windowController()) window->goToPreviousPane();
        return;
    }
    if (code == AuthenticationAssistant::kSkipped) return moveOn();
    startAuthentication();
    if (code != AuthenticationAssistant::kCancelled)
        showValidationError(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
}

void CirrantLoginRepromptViewController::authenticationCompleted(AssistantOutcome outcome) {
    if (auto forward = forwardNavigateItem()) forward->setEnabled(false);
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    const platform::Value results = CirrantAuthResults::fromBackEnd(
        outcome.results, &outcome.password, outcome.identityToken ? &*outcome.identityToken : nullptr);
    outcome.password.clear();
    HXLOGF_AT(kPane, "{}: validated existing Corvane Account '{}'", description(),
              CirrantAuthResults::accountName(results));
    auto cirrant = cirrantManager();
    if (cirrant) cirrant->setAbortSetup(false);
    if (auto manager = record()) {
        manager->setExisting(true);
        manager->setUserWasReprompted(true);
    }
    showValidationError({});
    auto controller = windowController();
    auto context = CorvaneIDSignInController::sharedController()->createServiceContextWithAuthenticationResults(
        results, controller ? controller->window() : nullptr);
    context.hostWindow = controller ? controller->window() : nullptr;
    if (auto delegate = context.cloudSignInDelegate()) {
        if (auto manager = record()) manager->setRepromptDelegate(delegate);
        delegate->skipDataClassEnablement = true;
        delegate->deviceLocatingActivationAction = 2;
    } else {
        HXLOG_FAULT_AT(kPane, "signInContexts[IdoraServiceTypeCloud] is incorrect type");
    }
    platform::cloudaccounts::ServiceOwnersManager owners(platform::cloudaccounts::CloudAccountServices::backEnd());
    std::weak_ptr<bool> alive = alive_;
    // The context holds only the cloud's sign-in context: only the cloud is signed in.
    owners.signInToAllServices(context, [this, alive, results](bool success, std::optional<platform::Error> error) {
        HXLOGF_AT(kPane, "signInToAllServices {} : {}", success ? "successfully completed" : "failed!",
                  HXSafeErrorString(error));
        platform::DispatchQueue::main()->async([this, alive, results, success, error] {
            if (alive.expired()) return;
            if (error) return signInFailed(error->localizedDescription());
            // A refusal without an error is a failure too, never a sign-in.
            if (!success) return signInFailed(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
            if (auto cirrant = cirrantManager()) cirrant->updatedWithAuthResultsDict(results);
            signedInSuccesfully_ = true;
            moveOn();
        });
    });
}

void CirrantLoginRepromptViewController::signInFailed(const std::string& description) {
    startAuthentication();
    showValidationError(description);
    if (auto cancel = cancelNavigateItem()) cancel->setEnabled(true);
}

// MARK: - Navigation

void CirrantLoginRepromptViewController::pressedDontUse() {
    if (assistantContext_) assistantContext_->revokeButtonControl();
    userOptsOut_ = true;
    setHelperProcessesAllowed(false);
    goToNextPane();
}

// Set Up Later (and the alternate button) do not navigate themselves: the
// Continue that follows decides, after the confirmation.
void CirrantLoginRepromptViewController::alternatePaneWithHandler(NavigationHandler handler) {
    handler(*this, false);
    pressedDontUse();
}

void CirrantLoginRepromptViewController::cancelPaneWithHandler(NavigationHandler handler) {
    handler(*this, false);
    pressedDontUse();
}

void CirrantLoginRepromptViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) {
    auto state = setupStateManager();
    auto analytics = state ? state->analyticsManager() : nullptr;
    if (analytics) analytics->optedInToFeature(!userOptsOut_, kOptInKey);
    auto cirrant = cirrantManager();
    if (!userOptsOut_) return handler(*this, (cirrant && cirrant->abortSetup()) || signedInSuccesfully_);
    if (didRebuke_) {
        if (cirrant) cirrant->setAbortSetup(true);
        return handler(*this, true);
    }
    didRebuke_ = true;
    handler(*this, false);
    showSkipConfirmation();
}

void CirrantLoginRepromptViewController::showSkipConfirmation() {
    auto controller = windowController();
    platform::ui::Window* window = controller ? controller->window() : nullptr;
    skipConfirmation_ = makeSkipConfirmation();
    std::weak_ptr<bool> alive = alive_;
    auto answered = [this, alive](long response) {
        if (alive.expired()) return;
        // The sheet (and this handler) stay alive until the handler is done.
        auto shown = std::move(skipConfirmation_);
        if (response == platform::ui::ModalResponse::AlertFirstButton) {
            if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(true);
            auto state = setupStateManager();
            if (auto analytics = state ? state->analyticsManager() : nullptr)
                analytics->optedInToFeature(false, kLogicalSection);
            return goToNextPane();
        }
        setHelperProcessesAllowed(true);
        userOptsOut_ = false;
        if (assistantContext_) assistantContext_->grantButtonControl();
    };
    if (!window) return answered(platform::ui::ModalResponse::AlertSecondButton);
    skipConfirmation_->beginSheetModal(*window, answered);
}
