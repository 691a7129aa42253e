/*
 * Runs the new-user step: Continue signs the person in through the base class, and the resulting
 * context is kept for whoever creates the account. saveCreatedUser later passes that account's
 * values to the service.
 */
#include "platform/sso/CreateUserManager.h"

#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

CreateUserManager::CreateUserManager(std::shared_ptr<SingleSignOnService> service, Context context)
    : RegistrationManager(std::move(service), kRegistrationNewUser) {
    setContext(std::move(context));
}

RegistrationScreen CreateUserManager::makeScreen() const {
    return RegistrationScreen("NEW_USER_TITLE", "NEW_USER_BODY", true);
}

void CreateUserManager::screenWillShow() {
    screen().showMessage({});
    screen().clearPassword();
    if (auto shown = host()) shown->setAssistantNextButtonContinueOnReturn();
}

void CreateUserManager::continuePressed() {
    // Capturing this is sound because signIn calls back while it holds the manager. The context is
    // stored before the host hears of completion, so the host can read it then.
    signIn([this](Context signedIn) {
        setContext(std::move(signedIn));
        endWork({});
        if (auto shown = host()) shown->registrationDidComplete();
    });
}

void CreateUserManager::saveCreatedUser(std::string userName, Secret password, std::function<void(bool)> reply) {
    service_->saveCreatedUser(std::move(userName), std::move(password), std::move(reply));
}

}  // namespace platform::sso
