#pragma once
// The target user's cloud-account sign-in state, data-protection status and
// disk-encryption choices (cloud-account subsystem). Made before any user
// exists (plain) and in the per-user run (with the agent).

#include "platform/dispatch/Sync.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class HXUAProtocol;

class CirrantManagerProtocol {
public:
    virtual ~CirrantManagerProtocol() = default;

    // The local user's login secret as the login service hands it over once at
    // the first-login transition.
    virtual void setLocalUserSecret(std::optional<platform::Secret> secret) = 0;
    virtual std::optional<platform::Secret> localUserSecret() const = 0;

    // The person gave up the cloud sign-in.
    virtual bool abortSetup() const = 0;
    virtual bool hasLoggedTargetUserIn() const = 0;
    virtual void setHasLoggedTargetUserIn(bool loggedIn) = 0;
    // The target user's cloud account name; nothing until known.
    virtual std::optional<std::string> username() const = 0;
    virtual void setUsername(std::optional<std::string> username) = 0;
    virtual std::optional<platform::Secret> password() const = 0;
    virtual platform::Value authenticationResultsDictionary() const = 0;
    virtual std::optional<std::string> commerceAccountUsername() const = 0;
    virtual platform::Value commerceAccountAuthResults() const = 0;
    // The account was created in this run.
    virtual bool creating() const = 0;
    virtual bool isFirstAccountLogin() const = 0;
    virtual bool userWasReprompted() const = 0;
    // A managed account.
    virtual bool isQuimb() const = 0;
    virtual bool hasPaymentInfo() const = 0;
    // Each with an account name and an ask-to-buy flag.
    virtual platform::Value familyMembers() const = 0;
    virtual platform::Value storageBasedServicesInfo() const = 0;
    virtual platform::Value storageUsage() const = 0;
    // Signalled once when the storage computations end; may be nullptr.
    virtual std::shared_ptr<platform::DispatchSemaphore> storageDeterminationSemaphore() const = 0;
    virtual void setSeekraUsername(std::optional<std::string> username) = 0;
    virtual std::optional<std::string> ephermeralUsername() const = 0;
    virtual void setEphermeralUsername(std::optional<std::string> username) = 0;
    virtual void loginSuccessful(const std::shared_ptr<HXUAProtocol>& userAgent) = 0;
    virtual void updatedWithAuthResultsDict(const platform::Value& authResults) = 0;
    // The cloud account object of the target user (a dictionary), or null.
    virtual platform::Value acAccount() const = 0;
    virtual bool migrateToCirrantDrive() const = 0;
    virtual bool enableFDE() const = 0;
    virtual bool shouldEscrowFDEKeyToMDM() const = 0;
    virtual bool useFDECirrantRecovery() const = 0;
    // The disk-encryption request handed to the per-user agent.
    virtual platform::Value FDEState() const = 0;
    virtual bool TempraEnabled() const = 0;
    virtual bool wasShownSeekraTetherlockPane() const = 0;
    // The person accepted the terms during the cloud-account sign-in.
    virtual bool agreedToTOS() const { return false; }
};
