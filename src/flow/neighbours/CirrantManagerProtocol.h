#pragma once
// The target user's cloud-account sign-in state, data-protection status and
// disk-encryption choices (cloud-account subsystem). Made before any user
// exists (plain) and in the per-user run (with the agent).

#include "platform/dispatch/DispatchLatch.h"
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
    // A member of the account's family with parental controls on is the
    // signed-in account; NO without a family.
    virtual bool isParentallyControlled() const { return false; }
    virtual platform::Value storageBasedServicesInfo() const = 0;
    virtual platform::Value storageUsage() const = 0;
    // Opened once when the storage computations end, releasing every reader
    // (who waits with a bound); nullptr unless the user debug value asks
    // readers to wait.
    virtual std::shared_ptr<platform::DispatchLatch> storageDeterminationSemaphore() const = 0;
    // The cloud account the device-locating service is tied to, as last fetched.
    virtual std::optional<std::string> seekraUsername() const = 0;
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

    // Written by the cloud sign-in, the disk-encryption panes and express setup.
    virtual bool agreedToTOS() const = 0;
    // YES while the terms-required marker exists asks the daemon to remove it.
    virtual void setAgreedToTOS(bool agreed) = 0;
    virtual void setAbortSetup(bool abort) = 0;
    virtual void setEnableFDE(bool enable) = 0;
    virtual void setUseFDECirrantRecovery(bool useRecovery) = 0;
    virtual void setShouldEscrowFDEKeyToMDM(bool escrow) = 0;
    virtual bool isRecoveryKeyRepairFlow() const = 0;
    virtual void setIsRecoveryKeyRepairFlow(bool repair) = 0;
    virtual bool wasShownFDEUpsell() const = 0;
    virtual void setWasShownFDEUpsell(bool shown) = 0;
    virtual void setFDEUserName(std::optional<std::string> shortName) = 0;
    virtual void setFDEUserPassword(std::optional<platform::Secret> password) = 0;
    // Both the disk-encryption user name and password are held.
    virtual bool hasFDEUserCredentials() const = 0;
    // The personal recovery key, made once per run; nothing when it could not be made.
    virtual std::optional<platform::Secret> createFDERecoveryKeyIfNeeded() = 0;
    virtual void setTempraEnabled(bool enabled) = 0;
    virtual void setWasShownSeekraTetherlockPane(bool shown) = 0;
    // A beneficiary (legacy-contact) account; logs its answer.
    virtual bool isBenificiaryAccount() const = 0;
    // The user already signed in through a nearby device (the proximity
    // sign-in sets it); NO by default.
    virtual bool completedProximitySignIn() const { return false; }
    virtual void setCompletedProximitySignIn(bool /*completed*/) {}
};
