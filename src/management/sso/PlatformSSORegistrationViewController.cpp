#include "management/sso/PlatformSSORegistrationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/sso/CreateUserManager.h"
#include "platform/sso/DeviceRegistrationManager.h"
#include "platform/sso/UserRegistrationManager.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

PlatformSSORegistrationViewController::PlatformSSORegistrationViewController()
    : HXSecondPartyHostViewController(kInterfaceName) {}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::made(
    std::string identifier) {
    auto pane = std::make_shared<PlatformSSORegistrationViewController>();
    pane->setIdentifier(std::move(identifier));
    return pane;
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithDeviceManager(
    std::shared_ptr<platform::sso::DeviceRegistrationManager> manager, std::string identifier) {
    auto pane = made(std::move(identifier));
    pane->deviceRegistrationManager_ = std::move(manager);
    pane->deviceRegistrationManager_->setHost(pane);
    return pane;
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithCreateUserManager(
    std::shared_ptr<platform::sso::CreateUserManager> manager) {
    auto pane = made(kNewUserIdentifier);
    pane->createUserManager_ = std::move(manager);
    pane->createUserManager_->setHost(pane);
    return pane;
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithUserManager(
    std::shared_ptr<platform::sso::UserRegistrationManager> manager) {
    auto pane = made(kUserRegistrationIdentifier);
    pane->userRegistrationManager_ = std::move(manager);
    pane->userRegistrationManager_->setHost(pane);
    return pane;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> PlatformSSORegistrationViewController::templateView() const {
    if (userRegistrationManager_) return userRegistrationManager_->templateView();
    if (deviceRegistrationManager_) return deviceRegistrationManager_->templateView();
    if (createUserManager_) return createUserManager_->templateView();
    HXLOG_FAULT_AT("-[PlatformSSORegistrationViewController templateView]",
                   "Template view is requested without a registration manager.");
    return nullptr;
}

std::shared_ptr<platform::ui::View> PlatformSSORegistrationViewController::loadView() {
    std::shared_ptr<platform::ui::View> content;
    if (userRegistrationManager_) content = userRegistrationManager_->contentView();
    else if (deviceRegistrationManager_) content = deviceRegistrationManager_->contentView();
    else if (createUserManager_) content = createUserManager_->contentView();
    return content ? content : std::make_shared<platform::ui::View>();
}

void PlatformSSORegistrationViewController::willBecomeVisible() {
    HXSecondPartyHostViewController::willBecomeVisible();
    if (deviceRegistrationManager_) deviceRegistrationManager_->startConfigurationCheck();
    else if (createUserManager_) createUserManager_->startUserAuthentication();
}

// MARK: - The registration object's host

void PlatformSSORegistrationViewController::setRegistrationContinueAction(std::function<void()> action) {
    setAssistantNextButtonAction(std::move(action));
}

void PlatformSSORegistrationViewController::registrationDidComplete() { secondPartySetupComplete(); }

void PlatformSSORegistrationViewController::secondPartyHasNewTemplate() {
    showNewTemplate([this] { return templateView(); });
}

void PlatformSSORegistrationViewController::setPrimaryKeyEquivalent(const std::string& key) {
    auto window = windowController();
    if (auto container = window ? window->containerView() : nullptr) container->primaryButton().keyEquivalent.set(key);
}

void PlatformSSORegistrationViewController::disableControlsAndShowSpinnerWithStatus(const std::string& status) {
    HXSecondPartyHostViewController::disableControlsAndShowSpinnerWithStatus(status);
    setPrimaryKeyEquivalent("");
}

void PlatformSSORegistrationViewController::enableControlsAndHideSpinner() {
    HXSecondPartyHostViewController::enableControlsAndHideSpinner();
}

void PlatformSSORegistrationViewController::setAssistantNextButtonContinueOnReturn() { setPrimaryKeyEquivalent("\r"); }
