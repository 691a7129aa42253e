#pragma once
// The first-account manager (local-accounts subsystem), made before any user
// exists. The state object reads the created user to find the target user.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CirrantManagerProtocol;
class CloudConfigurationManagerProtocol;
class MigrationStateManagerProtocol;
class SetupStateManager;

class LocalUserAccountManagerProtocol {
public:
    struct CreatedUser {
        std::uint32_t userID = 0;
    };

    virtual ~LocalUserAccountManagerProtocol() = default;

    // Given in this order right after creation; each lives as long as the state object.
    virtual void setCirrantManager(CirrantManagerProtocol* cirrantManager) = 0;
    virtual void setCloudConfigManager(CloudConfigurationManagerProtocol* cloudConfigManager) = 0;
    virtual void setMigrationStateManager(MigrationStateManagerProtocol* migrationStateManager) = 0;
    virtual void setSetupStateManager(SetupStateManager* setupStateManager) = 0;

    // The account created in this run, or nothing before it exists.
    virtual std::optional<CreatedUser> createdUser() const = 0;
    virtual bool allowCorvaneIDLocalAccountPasswordReset() const = 0;
    virtual std::optional<platform::Data> contactsUserPictureData() const = 0;
    virtual std::optional<std::string> contactsUserPictureSavePathExtension() const = 0;
    virtual std::optional<platform::Data> faceletData() const = 0;
    virtual std::optional<std::string> faceletSavePathExtension() const = 0;
    // The chosen term of address, or null. Setting it only stores it: the tasks
    // before the first login hand it to the new user.
    virtual platform::Value userChosenInflection() const = 0;
    virtual void setUserChosenInflection(platform::Value value) = 0;
    virtual bool shouldCreateUser() const = 0;
    // The short name and login password of the account the form holds (empty
    // and nothing before it is filled in).
    virtual std::string userName() const { return {}; }
    virtual std::optional<platform::Secret> password() const { return std::nullopt; }
    // Device management decided whether setup's own account is still to be made.
    virtual void setShouldCreateUser(bool /*create*/) {}
    // An account made outside the account panes (a demonstration user) becomes the created user.
    virtual void setCreatedUser(std::optional<CreatedUser> /*user*/) {}
    // Restores the machine's password policy through the daemon; the completion is called once.
    virtual void resetPasswordPolicyWithCompletion(std::function<void()> completion) = 0;

    // Switches to the created user's session; false when that failed.
    virtual bool performFastUserSwitch() { return false; }
    // The alert for a failed switch (type 0: managed migration, 1: first account).
    virtual std::optional<PelwickErrorAlertDictionary> transitionFailureErrorDictionaryWithType(int /*type*/) const {
        return std::nullopt;
    }
};
