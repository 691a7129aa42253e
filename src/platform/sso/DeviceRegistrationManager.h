#pragma once
// The device registration step: registers this computer with the
// organisation's identity provider. Before management enrolment it may also
// ask the person to sign in (the organisation requires the user to be
// authenticated while the device is configured); the context it ends with
// then carries the organisation account's names and the typed password.

#include "platform/sso/RegistrationManager.h"

#include <atomic>

namespace platform::sso {

class DeviceRegistrationManager final : public RegistrationManager {
public:
    explicit DeviceRegistrationManager(std::shared_ptr<SingleSignOnService> service);

    void setRunningBeforeMDMEnrollment(bool before) { beforeMDMEnrollment_ = before; }
    bool runningBeforeMDMEnrollment() const { return beforeMDMEnrollment_; }
    void setRequireUserAuthentication(bool require) { requireUserAuthentication_ = require; }
    bool requireUserAuthentication() const { return requireUserAuthentication_; }

    void screenWillShow() override;
    void needsToRun(std::function<void(bool)> reply) override;

protected:
    RegistrationScreen makeScreen() const override;
    void continuePressed() override;

private:
    void registerDevice();

    std::atomic<bool> beforeMDMEnrollment_{false};
    std::atomic<bool> requireUserAuthentication_{false};
};

}  // namespace platform::sso
