#include "platform/sso/DeviceRegistrationManager.h"

#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

DeviceRegistrationManager::DeviceRegistrationManager(std::shared_ptr<SingleSignOnService> service)
    : RegistrationManager(std::move(service), kRegistrationDevice) {}

void DeviceRegistrationManager::needsToRun(std::function<void(bool)> reply) {
    // Before enrolment the service is asked about that step, not the later one.
    if (!beforeMDMEnrollment_) return RegistrationManager::needsToRun(std::move(reply));
    service_->needsToRun(kRegistrationPreMDMDevice, [reply = std::move(reply)](SingleSignOnService::NeedsToRunAnswer answer) {
        reply(answer.needsToRun);
    });
}

RegistrationScreen DeviceRegistrationManager::makeScreen() const {
    if (requireUserAuthentication_) return RegistrationScreen("SIGN_IN_TO_REGISTER_TITLE", "SIGN_IN_TO_REGISTER_BODY", true);
    return RegistrationScreen("DEVICE_REGISTRATION_TITLE", "DEVICE_REGISTRATION_BODY", false);
}

void DeviceRegistrationManager::startConfigurationCheck() {
    screen().showMessage({});
    screen().clearPassword();
    if (auto shown = host()) shown->setAssistantNextButtonContinueOnReturn();
}

void DeviceRegistrationManager::continuePressed() {
    if (!requireUserAuthentication_) return registerDevice();
    signIn([this](Context signedIn) {
        setContext(std::move(signedIn));
        registerDevice();
    });
}

void DeviceRegistrationManager::registerDevice() {
    beginWork("REGISTERING_DEVICE_STATUS");
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    service_->registerDevice([weak](std::optional<Error> error) {
        auto strong = std::static_pointer_cast<DeviceRegistrationManager>(weak.lock());
        if (!strong) return;
        strong->onMain([error](RegistrationManager& self) {
            auto& device = static_cast<DeviceRegistrationManager&>(self);
            device.endWork(error ? "REGISTRATION_FAILED" : "");
            if (error) return;
            if (auto shown = device.host()) shown->registrationDidComplete();
        });
    });
}

}  // namespace platform::sso
