#include "cloudaccount/signin/CirrantLoginViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantAuthResults.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/CorvaneIDSignInController.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/cloudaccounts/ServiceOwnersManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuItem.h"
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

constexpr const char* kPane = "-[CirrantLoginViewController]";

struct ModeTexts {
    const char* title;
    const char* body;  // empty: none
    bool createButtonShown;
};

ModeTexts textsOf(int mode) {
    switch (mode) {
    case 1:
        return {"CIRRANT_ONLY_LOGIN_TITLE", "", false};
    case 2:
        return {"STORES_ONLY_LOGIN_TITLE", "", false};
    default:
        return {"CIRRANT_LOGIN_TITLE", "CIRRANT_LOGIN_HEADER", true};
    }
}

}  // namespace

CirrantLoginViewController::CirrantLoginViewController()
    : CirrantSignInPaneBase(kInterfaceName, kValidationErrorField) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    if (auto forward = forwardNavigateItem()) forward->setEnabled(true);
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("CIRRANT_LOGIN_TITLE"), CirrantStrings::localized("CIRRANT_LOGIN_HEADER"));
    templateView->icon.set(corvaneAccountHeaderImage());
    templateView->contentLayoutStyle.set(1);
    templateView->setPrivacyLinkIdentifiers({"corvane.onboarding.corvaneid"});
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
    std::weak_ptr<bool> alive = alive_;
    auto later = std::make_shared<platform::ui::MenuItem>(CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_LATER"),
                                                          [this, alive](platform::ui::MenuItem&) {
                                                              if (!alive.expired()) userDeclinedCirrant();
                                                          });
    auto different = std::make_shared<platform::ui::MenuItem>(
        CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_MULTIPLE"), [this, alive](platform::ui::MenuItem&) {
            if (!alive.expired()) useDifferentIDsButtonPressed();
        });
    addMenuItem(different, PelwickNavigateButton::Alternate);
    addMenuItem(later, PelwickNavigateButton::Alternate);
}

std::shared_ptr<platform::ui::View> CirrantLoginViewController::loadView() { return makeContent(nullptr); }

std::shared_ptr<CirrantManager> CirrantLoginViewController::record() const {
    return std::dynamic_pointer_cast<CirrantManager>(cirrantManager());
}

bool CirrantLoginViewController::isPerUserRun() const {
    auto state = setupStateManager();
    return state && state->primaryDrummetType() == HXPrimaryType::MiniDrummet;
}

// MARK: - Becoming visible

void CirrantLoginViewController::willBecomeVisible() {
    CirrantViewControllerBase::willBecomeVisible();
    attachAssistant();
    initiateAuthContext();
    startAuthentication();
    HXStampSawCirrantSetup();
    sendPerUserStateToAgent(kPane);
    showValidationError({});
    resetAccumulatedSignInState();
    auto window = windowController();
    const bool sidetrip = window && window->sidetripDestination().has_value();
    changeToMode(sidetrip ? 1 : 0);
    if (assistantContext_) assistantContext_->shouldSkipOnContinue = !allowCirrantLogin();
    setHelperProcessesAllowed(true);
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto alternate = alternateNavigateItem()) {
            alternate->setHidden(false);
            alternate->setEnabled(true);
        }
        setMenuEnablement(true, PelwickNavigateButton::Alternate);
        configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Alternate,
                                                CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_BUTTON_TITLE"), true);
    });
}

void CirrantLoginViewController::initiateAuthContext() {
    if (assistantContext_) assistantContext_->revokeButtonControl();
    auto context = std::make_shared<AuthenticationContext>();
    context->isUsernameEditable = true;
    context->offerSecurityUpgrade = true;
    context->anticipateEscrowAttempt = isPerUserRun();
    context->shouldSkipOnContinue = !allowCirrantLogin();
    assistantContext_ = context;
    std::weak_ptr<AuthenticationContext> weakContext = context;
    std::weak_ptr<bool> alive = alive_;
    userHasEmptyPassword([weakContext, alive](bool empty) {
        if (auto attempt = weakContext.lock(); attempt && !alive.expired()) attempt->userHasEmptyPassword = empty;
    });
}

void CirrantLoginViewController::changeToMode(int mode) {
    // Each step signs in its own account.
    if (mode != mode_) assistant_->clearTypedAccountName();
    if (mode == 0 || mode == 1) {
        if (auto manager = record()) manager->clearCommerceAccount();
    }
    if (mode_ == 2 && mode == 1) separateStoreAccountID_.clear();
    mode_ = mode;
    if (mode < 0 || mode > 2) return;
    const ModeTexts texts = textsOf(mode);
    if (auto layout = templateView()) {
        layout->title.set(CirrantStrings::localized(texts.title));
        layout->bodyText.set(*texts.body ? CirrantStrings::localized(texts.body) : std::string());
    }
    assistant_->setCreateAccountHidden(!texts.createButtonShown);
    showValidationError({});
}

// MARK: - One attempt

void CirrantLoginViewController::startAuthentication() {
    changeToMode(mode_);
    if (auto forward = forwardNavigateItem()) forward->setTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
    if (auto back = backwardNavigateItem()) back->setTitle(PelwickStrings::localized("BACK_BUTTON"));
    setAllControlsEnabled(true);
    if (!assistantContext_) initiateAuthContext();
    assistantContext_->needsCredentialRecovery = false;
    assistantContext_->needsNewAccount = false;
    assistantContext_->revokeButtonControl();
    assistantContext_->serviceType = mode_ == 2 ? ServiceType::Store : ServiceType::Cloud;
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->startTimerForKey(kTimerKey, kTimerDomain);
    if (auto manager = record()) manager->setContinuationData(platform::Value());
    std::weak_ptr<bool> alive = alive_;
    assistant_->authenticate(assistantContext_, [this, alive](AssistantOutcome outcome) {
        if (!alive.expired()) authenticationFinished(std::move(outcome));
    });
    assistantContext_->grantButtonControl();
}

void CirrantLoginViewController::authenticationFinished(AssistantOutcome outcome) {
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->endTimerForKey(kTimerKey, kTimerDomain);
    if (outcome.error)
        HXLOGF_AT(kPane, "Authentication finished with error: {}", HXSafeErrorString(outcome.error));
    else
        HXLOG_AT(kPane, "Authentication finished");
    if (assistantContext_) assistantContext_->revokeButtonControl();
    if (!outcome.error && outcome.results.isDictionary()) return authenticationCompleted(std::move(outcome));

    auto window = windowController();
    const std::int64_t code = outcome.error ? outcome.error->code : 0;
    switch (code) {
    case AuthenticationAssistant::kWentBack:
        if (window) window->goToPreviousPane();
        return;
    case AuthenticationAssistant::kSkipped:
        if (!didRebuke_ && selectedCirrantSetting_ == 1) return showSkipConfirmation();
        if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(true);
        return moveOn();
    case AuthenticationAssistant::kCancelled:
        initiateAuthContext();
        return startAuthentication();
    case -7046:
        return goToAlternatePane();
    case AuthenticationAssistant::kCreateAccount:
        if (auto manager = record()) manager->setContinuationData(outcome.results);
        return goToAlternatePane();
    default:
        initiateAuthContext();
        startAuthentication();
        showValidationError(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
    }
}

// The alternate button is the menu of sign-in options while the pane is
// shown: without the menu it navigates.
void CirrantLoginViewController::goToAlternatePane() {
    setMenuEnablement(false, PelwickNavigateButton::Alternate);
    if (auto window = windowController()) window->goToAlternatePane();
}

void CirrantLoginViewController::showSkipConfirmation() {
    didRebuke_ = true;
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
            return moveOn();
        }
        setHelperProcessesAllowed(true);
        selectedCirrantSetting_ = 0;
        initiateAuthContext();
        startAuthentication();
    };
    if (!window) return answered(platform::ui::ModalResponse::AlertSecondButton);
    skipConfirmation_->beginSheetModal(*window, answered);
}

// MARK: - A successful authentication

void CirrantLoginViewController::authenticationCompleted(AssistantOutcome outcome) {
    setAllControlsEnabled(false);
    const platform::Value results = CirrantAuthResults::fromBackEnd(
        outcome.results, &outcome.password, outcome.identityToken ? &*outcome.identityToken : nullptr);
    outcome.password.clear();
    HXLOGF_AT(kPane, "{}: validated existing Corvane Account '{}'", description(),
              CirrantAuthResults::accountName(results));
    if (auto manager = record()) manager->setExisting(true);
    showValidationError({});
    if (mode_ == 2 && isPerUserRun()) return doNextStepFromMode(2, results);
    signInToServices(results);
}

void CirrantLoginViewController::signInToServices(const platform::Value& results) {
    auto controller = windowController();
    auto context = CorvaneIDSignInController::sharedController()->createServiceContextWithAuthenticationResults(
        results, controller ? controller->window() : nullptr);
    context.hostWindow = context.cloudSignInDelegate() ? context.cloudSignInDelegate()->presentingWindow : nullptr;
    platform::cloudaccounts::ServiceOwnersManager owners(platform::cloudaccounts::CloudAccountServices::backEnd());
    const int mode = mode_;
    if (mode == 1) {
        context.signInContexts[ServiceType::Store] = platform::cloudaccounts::StoreSignInContext{false};
        HXLOG_AT(kPane, "just cirrant - disabling commerce context");
    }
    if (mode == 2) context.signInContexts[ServiceType::Store] = platform::cloudaccounts::StoreSignInContext{true};
    if (mode != 2) {
        if (auto delegate = context.cloudSignInDelegate()) {
            if (!results.find("corvane.auth.accepted-terms")) delegate->requiredTerms = {platform::Value("cloud")};
            if (isPerUserRun()) {
                HXLOG_AT(kPane, "not skipping dataclass enablement since minidrummet");
                delegate->skipDataClassEnablement = false;
                delegate->deviceLocatingActivationAction = 1;
            }
            if (auto manager = record()) manager->setRepromptDelegate(delegate);
            HXLOGF_AT(kPane, "signInToAllServices context - skipDataclassEnablement: {}",
                      delegate->skipDataClassEnablement ? "YES" : "NO");
        } else {
            HXLOG_FAULT_AT(kPane, "signInContexts[IdoraServiceTypeCloud] is incorrect type");
        }
    }
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, mode, results](bool success, std::optional<platform::Error> error) {
        HXLOGF_AT(kPane, "signInToAllServices {} : {}", success && !error ? "successfully completed" : "failed!",
                  HXSafeErrorString(error));
        platform::DispatchQueue::main()->async([this, alive, mode, results, success, error] {
            if (alive.expired()) return;
            if (!success || error) {
                initiateAuthContext();
                startAuthentication();
                showValidationError(error ? error->localizedDescription()
                                          : CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
                return;
            }
            doNextStepFromMode(mode, results);
        });
    };
    owners.signInToAllServices(context, done);
}

void CirrantLoginViewController::doNextStepFromMode(int mode, const platform::Value& results) {
    auto cirrant = cirrantManager();
    auto manager = record();
    if (mode == 0 || mode == 1) {
        if (manager) manager->setCreating(assistantContext_ && assistantContext_->needsNewAccount);
        if (cirrant) {
            cirrant->updatedWithAuthResultsDict(results);
            cirrant->setAgreedToTOS(true);
        }
        if (mode == 0) return moveOn();
        initiateAuthContext();
        changeToMode(2);
        return startAuthentication();
    }
    if (mode == 2) {
        if (manager) {
            manager->setCommerceAccountUsername(CirrantAuthResults::accountName(results));
            manager->setCommerceAccountPET(CirrantAuthResults::identityToken(results));
            manager->setCommerceAccountAuthResults(CirrantAuthResults::withoutSecrets(results));
        }
        return moveOn();
    }
    setAllControlsEnabled(true);
}

// MARK: - Navigation

void CirrantLoginViewController::setAllControlsEnabled(bool enabled) {
    for (const auto& item : {forwardNavigateItem(), backwardNavigateItem(), alternateNavigateItem(), cancelNavigateItem()})
        if (item) item->setEnabled(enabled);
}

void CirrantLoginViewController::setAssistantBackAction(std::function<void()> action) {
    CirrantSignInPaneBase::setAssistantBackAction(mode_ == 0 ? std::move(action) : nullptr);
}

void CirrantLoginViewController::forwardPaneWithHandler(NavigationHandler handler) {
    auto state = setupStateManager();
    if (HXNeighbourDefaults::shouldAutoAdvance(state ? state->autoAdvanceManager().get() : nullptr))
        return handler(*this, true);
    CirrantViewControllerBase::forwardPaneWithHandler(std::move(handler));
}

void CirrantLoginViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) { handler(*this, true); }

void CirrantLoginViewController::backwardFromSecondPartyWithHandler(NavigationHandler handler) {
    auto window = windowController();
    const bool sidetrip = window && window->sidetripDestination().has_value();
    if (mode_ == 2) {
        initiateAuthContext();
        changeToMode(1);
        startAuthentication();
        return handler(*this, false);
    }
    if (mode_ == 1 && !sidetrip) {
        initiateAuthContext();
        changeToMode(0);
        startAuthentication();
        if (auto alternate = alternateNavigateItem()) {
            alternate->setHidden(false);
            alternate->setEnabled(true);
        }
        return handler(*this, false);
    }
    handler(*this, true);
}

void CirrantLoginViewController::returningFromSidetripTo(const std::string& identifier, bool) {
    if (identifier == "CirrantAcceptTOS" && mode_ == 1) {
        HXLOGF_AT(kPane, "{}: starting secondary auth", description());
        initiateAuthContext();
        if (auto manager = record()) manager->setDoingCommerceAuth(true);
        changeToMode(2);
        startAuthentication();
        return;
    }
    moveOn();
}

void CirrantLoginViewController::useDifferentIDsButtonPressed() {
    initiateAuthContext();
    changeToMode(1);
    startAuthentication();
    if (auto alternate = alternateNavigateItem()) alternate->setHidden(true);
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto alternate = alternateNavigateItem()) alternate->setEnabled(false);
    });
}

void CirrantLoginViewController::userDeclinedCirrant() {
    if (assistantContext_) assistantContext_->shouldSkipOnContinue = true;
    selectedCirrantSetting_ = 1;
    // Continue reaches the assistant, which ends the attempt as skipped; the
    // confirmation follows.
    setHelperProcessesAllowed(false);
    goToNextPane();
}
