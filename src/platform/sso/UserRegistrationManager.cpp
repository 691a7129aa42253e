#include "platform/sso/UserRegistrationManager.h"

#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

UserRegistrationManager::UserRegistrationManager(std::shared_ptr<SingleSignOnService> service)
    : RegistrationManager(std::move(service), kRegistrationUser) {}

void UserRegistrationManager::noteNeedsToRun(const SingleSignOnService::NeedsToRunAnswer& answer) {
    if (answer.registrationCompleted) registrationCompleted_ = true;
}

RegistrationScreen UserRegistrationManager::makeScreen() const {
    return RegistrationScreen("USER_REGISTRATION_TITLE", "USER_REGISTRATION_BODY", false);
}

void UserRegistrationManager::continuePressed() {
    if (!attemptRegistration_) {
        if (auto shown = host()) shown->registrationDidComplete();
        return;
    }
    beginWork("REGISTERING_USER_STATUS");
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    service_->registerUser([weak](std::optional<Error> error) {
        auto strong = std::static_pointer_cast<UserRegistrationManager>(weak.lock());
        if (!strong) return;
        strong->onMain([error](RegistrationManager& self) {
            auto& user = static_cast<UserRegistrationManager&>(self);
            user.endWork(error ? "REGISTRATION_FAILED" : "");
            if (error) return;
            user.registrationCompleted_ = true;
            if (auto shown = user.host()) shown->registrationDidComplete();
        });
    });
}

}  // namespace platform::sso
