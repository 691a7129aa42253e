#pragma once
// The maker of the installer's administrator account, for a migration source
// that needs one (migration subsystems): asks the installer's password, has
// the daemon make the account the administrator, and keeps what the
// migration's credentials need.

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>

class MigrationCredentialsHolder;

class CreateQNUserProtocol {
public:
    virtual ~CreateQNUserProtocol() = default;
    // Whether the installer's account is yet to be taken over in this run:
    // the platform reports the installer's user and its setup record exists.
    virtual bool shouldRequestQNUserCredentials() = 0;
    // Prompts, verifies and creates off the main thread; the completion runs
    // exactly once: nothing on success, else an error of the domain
    // "CannotUseMachineToMigrateErrorDomain" (8 creation failed, 9 cancelled,
    // 7 wrong password, 0 anything else).
    virtual void createQNUserWithCompletionBlock(std::function<void(std::optional<platform::Error>)> completion) = 0;
    // Hands the made account's uid and password to the migration host as its
    // credentials; without both (nothing made yet) it only logs.
    virtual void storeQNUserCredentialsToSwUserCredentialsInParentController(MigrationCredentialsHolder& parent) = 0;
};
