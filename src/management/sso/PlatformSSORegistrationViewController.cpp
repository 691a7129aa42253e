/*
 * Joins a registration object to a setup window pane, in both directions. The pane asks the object
 * for its template and content view and tells it before showing; the object, which gets the pane
 * as its host, sets the Continue action, controls the spinner and the Return key, and reports
 * completion. The three init functions differ in the manager type and the identifier, and meet in
 * make().
 */
#include "management/sso/PlatformSSORegistrationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "platform/sso/CreateUserManager.h"
#include "platform/sso/DeviceRegistrationManager.h"
#include "platform/sso/UserRegistrationManager.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

PlatformSSORegistrationViewController::PlatformSSORegistrationViewController()
    : HXSecondPartyHostViewController(kInterfaceName) {}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::make(
    std::shared_ptr<platform::sso::RegistrationManager> registration, std::string identifier) {
    auto pane = std::make_shared<PlatformSSORegistrationViewController>();
    pane->setIdentifier(std::move(identifier));
    pane->registration_ = std::move(registration);
    // The object is given its host here, not in the constructor, because a shared_ptr to the pane
    // does not exist until construction is over.
    pane->registration_->setHost(pane);
    return pane;
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithDeviceManager(
    std::shared_ptr<platform::sso::DeviceRegistrationManager> manager, std::string identifier) {
    return make(std::move(manager), std::move(identifier));
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithCreateUserManager(
    std::shared_ptr<platform::sso::CreateUserManager> manager) {
    return make(std::move(manager), kNewUserIdentifier);
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSORegistrationViewController::initWithUserManager(
    std::shared_ptr<platform::sso::UserRegistrationManager> manager) {
    return make(std::move(manager), kUserRegistrationIdentifier);
}

std::shared_ptr<platform::ui::OnboardingTemplateView> PlatformSSORegistrationViewController::templateView() const {
    if (registration_) return registration_->templateView();
    HXLOG_FAULT_AT("-[PlatformSSORegistrationViewController templateView]",
                   "Template view is requested without a registration manager.");
    return nullptr;
}

std::shared_ptr<platform::ui::View> PlatformSSORegistrationViewController::loadView() {
    // A pane without a registration object, or an object without a view, still loads: it gets a
    // plain new view in place of null.
    auto content = registration_ ? registration_->contentView() : nullptr;
    return content ? content : std::make_shared<platform::ui::View>();
}

void PlatformSSORegistrationViewController::willBecomeVisible() {
    HXSecondPartyHostViewController::willBecomeVisible();
    if (registration_) registration_->screenWillShow();
}

// MARK: - The registration object's host

void PlatformSSORegistrationViewController::setRegistrationContinueAction(std::function<void()> action) {
    setAssistantNextButtonAction(std::move(action));
}

void PlatformSSORegistrationViewController::registrationDidComplete() { secondPartySetupComplete(); }

void PlatformSSORegistrationViewController::secondPartyHasNewTemplate() {
    // Passes a function, not a template, so the registration object is asked when
    // showNewTemplate() calls it.
    showNewTemplate([this] { return templateView(); });
}

void PlatformSSORegistrationViewController::setPrimaryKeyEquivalent(const std::string& key) {
    // Without a window or a container view the key is dropped, not remembered for later.
    auto window = windowController();
    if (auto container = window ? window->containerView() : nullptr) container->primaryButton().keyEquivalent.set(key);
}

void PlatformSSORegistrationViewController::disableControlsAndShowSpinnerWithStatus(const std::string& status) {
    HXSecondPartyHostViewController::disableControlsAndShowSpinnerWithStatus(status);
    // Replaces the Return key that setAssistantNextButtonContinueOnReturn() may have set. The
    // enabling override below does not set it again itself; that takes another call to that
    // method.
    setPrimaryKeyEquivalent("");
}

void PlatformSSORegistrationViewController::enableControlsAndHideSpinner() {
    HXSecondPartyHostViewController::enableControlsAndHideSpinner();
}

void PlatformSSORegistrationViewController::setAssistantNextButtonContinueOnReturn() { setPrimaryKeyEquivalent("\r"); }
