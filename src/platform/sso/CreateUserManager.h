#pragma once
// The step that creates the first local account from the organisation
// account: the person signs in with the organisation account and its
// password; the context it ends with names the account to create and holds
// the typed password (in memory only). After the account exists, the
// created user's values are handed back to the service (saveCreatedUser).

#include "platform/sso/RegistrationManager.h"

namespace platform::sso {

class CreateUserManager final : public RegistrationManager {
public:
    // `context` is the one the earlier steps ended with, or nothing.
    CreateUserManager(std::shared_ptr<SingleSignOnService> service, Context context);

    // The sign-in starts afresh.
    void screenWillShow() override;
    // The local account made from the context: its short name and password.
    void saveCreatedUser(std::string userName, Secret password, std::function<void(bool)> reply);

protected:
    RegistrationScreen makeScreen() const override;
    void continuePressed() override;
};

}  // namespace platform::sso
