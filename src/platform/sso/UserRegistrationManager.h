#pragma once
// The user registration step of the per-user run: registers the signed-in
// user with the organisation's identity provider. Run after a change of
// user session it may be told not to attempt the registration (only the
// credentials are carried over); once a registration has completed it says
// so, and the step is not offered again.

#include "platform/sso/RegistrationManager.h"

#include <atomic>

namespace platform::sso {

class UserRegistrationManager final : public RegistrationManager {
public:
    explicit UserRegistrationManager(std::shared_ptr<SingleSignOnService> service);

    void setRunningAfterUserSessionChange(bool after) { afterUserSessionChange_ = after; }
    bool runningAfterUserSessionChange() const { return afterUserSessionChange_; }
    void setAttemptRegistration(bool attempt) { attemptRegistration_ = attempt; }
    bool attemptRegistration() const { return attemptRegistration_; }
    bool registrationCompleted() const { return registrationCompleted_; }

protected:
    RegistrationScreen makeScreen() const override;
    void continuePressed() override;
    void noteNeedsToRun(const SingleSignOnService::NeedsToRunAnswer& answer) override;

private:
    std::atomic<bool> afterUserSessionChange_{false};
    std::atomic<bool> attemptRegistration_{true};
    std::atomic<bool> registrationCompleted_{false};
};

}  // namespace platform::sso
