/*
 * Registers the computer through the service, with a sign-in first when one is required. One flag
 * picks the step that needsToRun asks about; the other picks the screen and whether Continue goes
 * through signIn or straight to registerDevice.
 */
#include "platform/sso/DeviceRegistrationManager.h"

#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

DeviceRegistrationManager::DeviceRegistrationManager(std::shared_ptr<SingleSignOnService> service)
    : RegistrationManager(std::move(service), kRegistrationDevice) {}

void DeviceRegistrationManager::needsToRun(std::function<void(bool)> reply) {
    // Before enrolment the service is asked about that step, not the later one.
    if (!beforeMDMEnrollment_) return RegistrationManager::needsToRun(std::move(reply));
    // Unlike the base class, this path hands on the answer without calling noteNeedsToRun.
    service_->needsToRun(kRegistrationPreMDMDevice, [reply = std::move(reply)](SingleSignOnService::NeedsToRunAnswer answer) {
        reply(answer.needsToRun);
    });
}

RegistrationScreen DeviceRegistrationManager::makeScreen() const {
    // The base class builds the screen once, so the flag must be set before the screen is first
    // used.
    if (requireUserAuthentication_) return RegistrationScreen("SIGN_IN_TO_REGISTER_TITLE", "SIGN_IN_TO_REGISTER_BODY", true);
    return RegistrationScreen("DEVICE_REGISTRATION_TITLE", "DEVICE_REGISTRATION_BODY", false);
}

void DeviceRegistrationManager::screenWillShow() {
    screen().showMessage({});
    screen().clearPassword();
    if (auto shown = host()) shown->setAssistantNextButtonContinueOnReturn();
}

void DeviceRegistrationManager::continuePressed() {
    if (!requireUserAuthentication_) return registerDevice();
    signIn([this](Context signedIn) {
        // No endWork here: registerDevice replaces the sign-in status with its own, and
        // runRegistration ends the work.
        setContext(std::move(signedIn));
        registerDevice();
    });
}

void DeviceRegistrationManager::registerDevice() {
    runRegistration("REGISTERING_DEVICE_STATUS", &SingleSignOnService::registerDevice);
}

}  // namespace platform::sso
