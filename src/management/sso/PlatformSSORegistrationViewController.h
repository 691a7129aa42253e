#pragma once
// The pane that hosts a screen of the single-sign-on registration service:
// one of its three registration objects (the initialiser used names which)
// draws the screen and drives the window's Continue
// through this pane, and tells it when its step is done.
//
// Main thread, except what the second-party host allows from any thread.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/sso/RegistrationHost.h"

#include <memory>
#include <string>

namespace platform::sso {
class CreateUserManager;
class DeviceRegistrationManager;
class RegistrationManager;
class UserRegistrationManager;
}  // namespace platform::sso

class PlatformSSORegistrationViewController : public HXSecondPartyHostViewController,
                                              public platform::sso::RegistrationHost {
public:
    static constexpr const char* kInterfaceName = "PlatformSSORegistrationView";
    static constexpr const char* kNewUserIdentifier = "PlatformSSONewUserFlow";
    static constexpr const char* kUserRegistrationIdentifier = "PlatformSSOUserRegistration";

    PlatformSSORegistrationViewController();

    static std::shared_ptr<PlatformSSORegistrationViewController> initWithDeviceManager(
        std::shared_ptr<platform::sso::DeviceRegistrationManager> manager, std::string identifier);
    static std::shared_ptr<PlatformSSORegistrationViewController> initWithCreateUserManager(
        std::shared_ptr<platform::sso::CreateUserManager> manager);
    static std::shared_ptr<PlatformSSORegistrationViewController> initWithUserManager(
        std::shared_ptr<platform::sso::UserRegistrationManager> manager);

    // The registration object whose screen the pane shows.
    const std::shared_ptr<platform::sso::RegistrationManager>& registration() const { return registration_; }

    // The registration object's template, asked anew on every call; nothing
    // (with a fault line) when the pane has no object.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;

    // RegistrationHost (and the second-party host's new template).
    void setRegistrationContinueAction(std::function<void()> action) override;
    void registrationDidComplete() override;
    void secondPartyHasNewTemplate() override;
    void disableControlsAndShowSpinnerWithStatus(const std::string& status) override;
    void enableControlsAndHideSpinner() override;
    void setAssistantNextButtonContinueOnReturn() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    static std::shared_ptr<PlatformSSORegistrationViewController> make(
        std::shared_ptr<platform::sso::RegistrationManager> registration, std::string identifier);
    void setPrimaryKeyEquivalent(const std::string& key);

    std::shared_ptr<platform::sso::RegistrationManager> registration_;
};
