#include "cloudaccount/signin/CirrantSignInPaneBase.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantAuthResults.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/CorvaneIDSignInController.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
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
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/controls/TextField.h"

CirrantSignInPaneBase::CirrantSignInPaneBase(std::string nibName, std::string identifier,
                                             std::string validationErrorIdentifier)
    : CirrantViewControllerBase(std::move(nibName)),
      assistant_(std::make_shared<platform::cloudaccounts::AuthenticationAssistant>(
          [] { return platform::cloudaccounts::CloudAccountServices::backEnd(); },
          [](const std::string& key) { return CirrantStrings::localized(key); })),
      validationErrorIdentifier_(std::move(validationErrorIdentifier)) {
    setIdentifier(std::move(identifier));
    setLogicalSection(kLogicalSection);
    if (auto forward = forwardNavigateItem()) forward->setEnabled(true);
}

CirrantSignInPaneBase::~CirrantSignInPaneBase() = default;

std::shared_ptr<platform::ui::OnboardingTemplateView> CirrantSignInPaneBase::makeTemplateView(const std::string& body) {
    auto templateView =
        std::make_shared<platform::ui::OnboardingTemplateView>(CirrantStrings::localized("CIRRANT_LOGIN_TITLE"), body);
    templateView->icon.set(corvaneAccountHeaderImage());
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
    return templateView;
}

std::shared_ptr<platform::ui::View> CirrantSignInPaneBase::makeContent(std::shared_ptr<platform::ui::View> above) {
    content_ = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content_->spacing.set(8);
    content_->alignment.set(platform::ui::StackAlignment::Leading);
    content_->accessibilityIdentifier.set(interfaceName());
    if (above) content_->addArrangedSubview(std::move(above));
    content_->addArrangedSubview(assistant_->view());
    validationErrorTextField_ = platform::ui::TextField::wrappingLabel(std::string());
    validationErrorTextField_->accessibilityIdentifier.set(validationErrorIdentifier_);
    validationErrorTextField_->hidden.set(true);
    content_->addArrangedSubview(validationErrorTextField_);
    return content_;
}

void CirrantSignInPaneBase::attachAssistant() {
    assistant_->setHost(std::dynamic_pointer_cast<AuthenticationAssistantHost>(shared_from_this()));
}

void CirrantSignInPaneBase::showValidationError(const std::string& text) {
    sharedView();
    validationErrorTextField_->stringValue.set(text);
    validationErrorTextField_->accessibilityLabel.set(text);
    validationErrorTextField_->hidden.set(text.empty());
}

void CirrantSignInPaneBase::sendPerUserStateToAgent(const char* function) {
    auto state = setupStateManager();
    if (!state || state->primaryDrummetType() != HXPrimaryType::MiniDrummet) return;
    auto agent = state->hxuseragent();
    if (!agent) return;
    agent->writeHXPerUserState(HXPerUserState::currentPerUserState().dictionaryRepresentation(), [function](bool written) {
        HXLOGF_AT(function, "{} user preferences", written ? "Updated" : "Failed to update");
    });
}

void CirrantSignInPaneBase::moveOn() {
    if (assistantContext_) assistantContext_->revokeButtonControl();
    setHelperProcessesAllowed(false);
    goToNextPane();
}

std::shared_ptr<CirrantManager> CirrantSignInPaneBase::cirrantRecord() const {
    return std::dynamic_pointer_cast<CirrantManager>(cirrantManager());
}

void CirrantSignInPaneBase::setAssistantContinueAction(std::function<void()> action) {
    setAssistantNextButtonAction(std::move(action));
}

void CirrantSignInPaneBase::setAssistantBackAction(std::function<void()> action) {
    setAssistantPreviousButtonAction(std::move(action));
}

// MARK: - One attempt

void CirrantSignInPaneBase::beginAttempt(const char* timerKey) {
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->startTimerForKey(timerKey, kTimerDomain);
    auto alive = this->alive();
    assistant_->authenticate(assistantContext_, [this, alive](AssistantOutcome outcome) {
        if (!alive.expired()) authenticationFinished(std::move(outcome));
    });
    assistantContext_->grantButtonControl();
}

void CirrantSignInPaneBase::endAttempt(const char* function, const char* timerKey, const AssistantOutcome& outcome) {
    auto state = setupStateManager();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->endTimerForKey(timerKey, kTimerDomain);
    if (outcome.error)
        HXLOGF_AT(function, "Authentication finished with error: {}", HXSafeErrorString(outcome.error));
    else
        HXLOG_AT(function, "Authentication finished");
    if (assistantContext_) assistantContext_->revokeButtonControl();
}

platform::Value CirrantSignInPaneBase::takeValidatedResults(const char* function, AssistantOutcome& outcome) {
    platform::Value results = CirrantAuthResults::fromBackEnd(outcome.results, &outcome.password,
                                                              outcome.identityToken ? &*outcome.identityToken : nullptr);
    outcome.password.clear();
    HXLOGF_AT(function, "{}: validated existing Corvane Account '{}'", description(),
              CirrantAuthResults::accountName(results));
    if (auto record = cirrantRecord()) record->setExisting(true);
    return results;
}

// MARK: - Signing in to the services

platform::cloudaccounts::ServiceContext CirrantSignInPaneBase::makeServiceContext(const platform::Value& results) const {
    auto controller = windowController();
    platform::ui::Window* window = controller ? controller->window() : nullptr;
    auto context = CorvaneIDSignInController::sharedController()->createServiceContextWithAuthenticationResults(results, window);
    context.hostWindow = window;
    return context;
}

std::shared_ptr<platform::cloudaccounts::CloudSignInDelegate> CirrantSignInPaneBase::keepCloudSignInDelegate(
    const char* function, const platform::cloudaccounts::ServiceContext& context) {
    auto delegate = context.cloudSignInDelegate();
    if (!delegate) {
        HXLOG_FAULT_AT(function, "signInContexts[IdoraServiceTypeCloud] is incorrect type");
        return nullptr;
    }
    if (auto record = cirrantRecord()) record->setRepromptDelegate(delegate);
    return delegate;
}

void CirrantSignInPaneBase::signInToServices(const char* function, const platform::cloudaccounts::ServiceContext& context,
                                             std::function<void(const std::string& failure)> done) {
    platform::cloudaccounts::ServiceOwnersManager owners(platform::cloudaccounts::CloudAccountServices::backEnd());
    auto alive = this->alive();
    auto state = setupStateManager();
    auto utilities = state ? state->cirrantUtilities() : nullptr;
    auto agent = state ? state->hxuseragent() : nullptr;
    owners.signInToAllServices(context, [this, alive, function, utilities, agent, done = std::move(done)](
                                            bool success, std::optional<platform::Error> error) {
        HXLOGF_AT(function, "signInToAllServices {} : {}", success ? "successfully completed" : "failed!",
                  HXSafeErrorString(error));
        // The sign-in state cache may still hold the answer from before the
        // sign-in: refresh it now, so every later question reads the new one.
        if (success && !error && utilities) utilities->fetchCirrantInfo(agent);
        platform::DispatchQueue::main()->async([this, alive, done, success, error] {
            if (alive.expired()) return;
            if (error) return done(error->localizedDescription());
            if (!success) return done(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
            done(std::string());
        });
    });
}

// MARK: - Setting up later

void CirrantSignInPaneBase::confirmSkip(std::function<void()> skipped, std::function<void()> keptOn) {
    auto controller = windowController();
    platform::ui::Window* window = controller ? controller->window() : nullptr;
    skipConfirmation_ = makeSkipConfirmation();
    auto alive = this->alive();
    auto answered = [this, alive, skipped = std::move(skipped), keptOn = std::move(keptOn)](long response) {
        if (alive.expired()) return;
        // The sheet (and this handler) stay alive until the handler is done.
        auto shown = std::move(skipConfirmation_);
        if (response == platform::ui::ModalResponse::AlertFirstButton) {
            if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(true);
            auto state = setupStateManager();
            if (auto analytics = state ? state->analyticsManager() : nullptr)
                analytics->optedInToFeature(false, logicalSection());
            return skipped();
        }
        setHelperProcessesAllowed(true);
        keptOn();
    };
    if (!window) return answered(platform::ui::ModalResponse::AlertSecondButton);
    skipConfirmation_->beginSheetModal(*window, answered);
}
