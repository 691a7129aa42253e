/*
 * Supplies the user step's screen, without sign-in fields, and decides on Continue whether to
 * register the user or to finish at once.
 */
#include "platform/sso/UserRegistrationManager.h"

#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

UserRegistrationManager::UserRegistrationManager(std::shared_ptr<SingleSignOnService> service)
    : RegistrationManager(std::move(service), kRegistrationUser) {}

void UserRegistrationManager::noteNeedsToRun(const SingleSignOnService::NeedsToRunAnswer& answer) {
    // The flag is only ever raised: a later answer of false does not undo an earlier completion.
    if (answer.registrationCompleted) registrationCompleted_ = true;
}

RegistrationScreen UserRegistrationManager::makeScreen() const {
    return RegistrationScreen("USER_REGISTRATION_TITLE", "USER_REGISTRATION_BODY", false);
}

void UserRegistrationManager::continuePressed() {
    // Without an attempt the step still completes for the host, if it is still there, but
    // registrationCompleted_ stays unchanged.
    if (!attemptRegistration_) {
        if (auto shown = host()) shown->registrationDidComplete();
        return;
    }
    runRegistration("REGISTERING_USER_STATUS", &SingleSignOnService::registerUser,
                    [this] { registrationCompleted_ = true; });
}

}  // namespace platform::sso
