#include "cloudaccount/signin/CirrantSignInPaneBase.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TextField.h"

CirrantSignInPaneBase::CirrantSignInPaneBase(std::string nibName, std::string validationErrorIdentifier)
    : CirrantViewControllerBase(std::move(nibName)),
      assistant_(std::make_shared<platform::cloudaccounts::AuthenticationAssistant>(
          [] { return platform::cloudaccounts::CloudAccountServices::backEnd(); },
          [](const std::string& key) { return CirrantStrings::localized(key); })),
      validationErrorIdentifier_(std::move(validationErrorIdentifier)) {}

CirrantSignInPaneBase::~CirrantSignInPaneBase() { *alive_ = false; }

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

void CirrantSignInPaneBase::setAssistantContinueAction(std::function<void()> action) {
    setAssistantNextButtonAction(std::move(action));
}

void CirrantSignInPaneBase::setAssistantBackAction(std::function<void()> action) {
    setAssistantPreviousButtonAction(std::move(action));
}
