/*
 * Plays the cloud-account manager for code that needs one but does not depend on real account
 * data. Two values can be set and read back, both under one mutex, so a test and a rule on another
 * thread may use them at the same time. All other getters give a fixed answer, and the remaining
 * setters and notifications do nothing.
 */
#pragma once
// A cloud-account state for tests: the local user secret and the ephemeral
// account name are kept as set; every other answer is its empty value.

#include "flow/neighbours/CirrantManagerProtocol.h"

#include <mutex>

class FakeCirrantManager : public CirrantManagerProtocol {
public:
    void setLocalUserSecret(std::optional<platform::Secret> secret) override {
        std::lock_guard lock(mutex_);
        localSecret_ = std::move(secret);
    }
    std::optional<platform::Secret> localUserSecret() const override {
        std::lock_guard lock(mutex_);
        // The copy is made while the lock is held, so a caller keeps its own value even if another
        // thread replaces the secret right after.
        return localSecret_;
    }
    std::optional<std::string> ephermeralUsername() const override {
        std::lock_guard lock(mutex_);
        return ephemeral_;
    }
    void setEphermeralUsername(std::optional<std::string> username) override {
        std::lock_guard lock(mutex_);
        ephemeral_ = std::move(username);
    }

    bool abortSetup() const override { return false; }
    bool hasLoggedTargetUserIn() const override { return false; }
    // The value is dropped, so hasLoggedTargetUserIn() still answers false after this is called
    // with true. setUsername() below behaves the same way towards username().
    void setHasLoggedTargetUserIn(bool) override {}
    std::optional<std::string> username() const override { return std::nullopt; }
    void setUsername(std::optional<std::string>) override {}
    std::optional<platform::Secret> password() const override { return std::nullopt; }
    platform::Value authenticationResultsDictionary() const override { return {}; }
    std::optional<std::string> commerceAccountUsername() const override { return std::nullopt; }
    platform::Value commerceAccountAuthResults() const override { return {}; }
    bool creating() const override { return false; }
    bool isFirstAccountLogin() const override { return false; }
    bool userWasReprompted() const override { return false; }
    bool isQuimb() const override { return false; }
    bool hasPaymentInfo() const override { return false; }
    platform::Value familyMembers() const override { return {}; }
    platform::Value storageBasedServicesInfo() const override { return {}; }
    platform::Value storageUsage() const override { return {}; }
    // There is no semaphore to wait on, so a caller has to check for null first.
    std::shared_ptr<platform::DispatchSemaphore> storageDeterminationSemaphore() const override { return nullptr; }
    void setSeekraUsername(std::optional<std::string>) override {}
    // A login changes nothing here: no user name, password or result dictionary appears
    // afterwards.
    void loginSuccessful(const std::shared_ptr<HXUAProtocol>&) override {}
    void updatedWithAuthResultsDict(const platform::Value&) override {}
    platform::Value acAccount() const override { return {}; }
    bool migrateToCirrantDrive() const override { return false; }
    bool enableFDE() const override { return false; }
    bool shouldEscrowFDEKeyToMDM() const override { return false; }
    bool useFDECirrantRecovery() const override { return false; }
    platform::Value FDEState() const override { return {}; }
    bool TempraEnabled() const override { return false; }
    bool wasShownSeekraTetherlockPane() const override { return false; }

private:
    // Mutable because the const getters have to lock it too.
    mutable std::mutex mutex_;
    std::optional<platform::Secret> localSecret_;
    std::optional<std::string> ephemeral_;
};
