/*
 * Mixes three kinds of operation, and a test must know which one it faces. Some values are stored
 * in members and read back as set. Most queries read the answer table, so they change only when
 * the test changes the table. Most remaining setters only record a line and leave the matching
 * query as it was; `setCompletedProximitySignIn` is the exception, since it writes the table too.
 * Secrets handed in are never written to the recorded lines.
 */
#pragma once
// The cloud-account state: the local user secret, the account name, the
// ephemeral account name, the device-locating account and the logged-in flag are kept as set; every other
// answer comes from the table by its name (default: its empty value).
// Records the calls that report something ("loginSuccessful",
// "updatedWithAuthResultsDict", "setSeekraUsername").

#include "flow/neighbours/CirrantManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

// The answer table compares types exactly. A query that answers an optional needs the optional
// itself stored: a bare `std::string` set for "commerceAccountUsername" fails the test and the
// empty default is answered.
class FakeCirrantManager : public CirrantManagerProtocol, public Fake {
public:
    // Stored without a line in `calls`; passing an empty optional forgets the secret.
    void setLocalUserSecret(std::optional<platform::Secret> secret) override;
    std::optional<platform::Secret> localUserSecret() const override;
    std::optional<std::string> ephermeralUsername() const override;
    void setEphermeralUsername(std::optional<std::string> username) override;
    bool hasLoggedTargetUserIn() const override;
    void setHasLoggedTargetUserIn(bool loggedIn) override;
    std::optional<std::string> username() const override;
    void setUsername(std::optional<std::string> username) override;

    // Calling `setAbortSetup` does not change this answer; the test sets "abortSetup" in the
    // table.
    bool abortSetup() const override { return answerOf("abortSetup", false); }
    // Independent of `localUserSecret()`: setting the one leaves the other unchanged.
    std::optional<platform::Secret> password() const override {
        return answerOf("password", std::optional<platform::Secret>());
    }
    platform::Value authenticationResultsDictionary() const override {
        return answerOf("authenticationResultsDictionary", platform::Value());
    }
    std::optional<std::string> commerceAccountUsername() const override {
        return answerOf("commerceAccountUsername", std::optional<std::string>());
    }
    platform::Value commerceAccountAuthResults() const override {
        return answerOf("commerceAccountAuthResults", platform::Value());
    }
    bool creating() const override { return answerOf("creating", false); }
    bool isFirstAccountLogin() const override { return answerOf("isFirstAccountLogin", false); }
    bool userWasReprompted() const override { return answerOf("userWasReprompted", false); }
    bool isQuimb() const override { return answerOf("isQuimb", false); }
    bool hasPaymentInfo() const override { return answerOf("hasPaymentInfo", false); }
    platform::Value familyMembers() const override { return answerOf("familyMembers", platform::Value()); }
    bool isParentallyControlled() const override { return answerOf("isParentallyControlled", false); }
    platform::Value storageBasedServicesInfo() const override {
        return answerOf("storageBasedServicesInfo", platform::Value());
    }
    platform::Value storageUsage() const override { return answerOf("storageUsage", platform::Value()); }
    // The default is a null pointer. A test that wants a latch stores a
    // `std::shared_ptr<platform::DispatchLatch>`, and each call then answers a pointer to that
    // same latch.
    std::shared_ptr<platform::DispatchLatch> storageDeterminationSemaphore() const override {
        return answerOf("storageDeterminationSemaphore", std::shared_ptr<platform::DispatchLatch>());
    }
    // The line is recorded before the name is stored, so an observer that reads `seekraUsername()`
    // during the call still gets the old name. The lock is taken after `record`, so such a read
    // does not deadlock. An absent name leaves the line ending in a space.
    void setSeekraUsername(std::optional<std::string> username) override {
        record("setSeekraUsername " + username.value_or(""));
        std::lock_guard lock(seekraMutex_);
        seekraUsername_ = std::move(username);
    }
    std::optional<std::string> seekraUsername() const override {
        std::lock_guard lock(seekraMutex_);
        return seekraUsername_;
    }
    void loginSuccessful(const std::shared_ptr<HXUAProtocol>&) override { record("loginSuccessful"); }
    // The dictionary is dropped; `authenticationResultsDictionary()` goes on answering from the
    // table.
    void updatedWithAuthResultsDict(const platform::Value&) override { record("updatedWithAuthResultsDict"); }
    platform::Value acAccount() const override { return answerOf("acAccount", platform::Value()); }
    bool migrateToCirrantDrive() const override { return answerOf("migrateToCirrantDrive", false); }
    bool enableFDE() const override { return answerOf("enableFDE", false); }
    bool shouldEscrowFDEKeyToMDM() const override { return answerOf("shouldEscrowFDEKeyToMDM", false); }
    bool useFDECirrantRecovery() const override { return answerOf("useFDECirrantRecovery", false); }
    platform::Value FDEState() const override { return answerOf("FDEState", platform::Value()); }
    bool TempraEnabled() const override { return answerOf("TempraEnabled", false); }
    bool wasShownSeekraTetherlockPane() const override { return answerOf("wasShownSeekraTetherlockPane", false); }
    bool agreedToTOS() const override { return answerOf("agreedToTOS", false); }
    // Only recorded: after `setAgreedToTOS(true)` the line reads "setAgreedToTOS 1", yet
    // `agreedToTOS()` stays false until the table says otherwise. The flag setters below work the
    // same way, up to `setCompletedProximitySignIn`.
    void setAgreedToTOS(bool agreed) override { record("setAgreedToTOS " + flag(agreed)); }
    void setAbortSetup(bool abort) override { record("setAbortSetup " + flag(abort)); }
    void setEnableFDE(bool enable) override { record("setEnableFDE " + flag(enable)); }
    void setUseFDECirrantRecovery(bool useRecovery) override { record("setUseFDECirrantRecovery " + flag(useRecovery)); }
    void setShouldEscrowFDEKeyToMDM(bool escrow) override { record("setShouldEscrowFDEKeyToMDM " + flag(escrow)); }
    bool isRecoveryKeyRepairFlow() const override { return answerOf("isRecoveryKeyRepairFlow", false); }
    void setIsRecoveryKeyRepairFlow(bool repair) override { record("setIsRecoveryKeyRepairFlow " + flag(repair)); }
    bool wasShownFDEUpsell() const override { return answerOf("wasShownFDEUpsell", false); }
    void setWasShownFDEUpsell(bool shown) override { record("setWasShownFDEUpsell " + flag(shown)); }
    void setFDEUserName(std::optional<std::string> shortName) override {
        record("setFDEUserName " + shortName.value_or(""));
    }
    // The parameter is unnamed and unused, so the password reaches neither the line nor any
    // member.
    void setFDEUserPassword(std::optional<platform::Secret>) override { record("setFDEUserPassword"); }
    // Not derived from the two setters above; a test that needs credentials to be present sets
    // this answer to true.
    bool hasFDEUserCredentials() const override { return answerOf("hasFDEUserCredentials", false); }
    // Creates nothing: each call adds a line and answers the key in the table, so repeated calls
    // give the same key, or an empty optional if none is set.
    std::optional<platform::Secret> createFDERecoveryKeyIfNeeded() override {
        record("createFDERecoveryKeyIfNeeded");
        return answerOf("createFDERecoveryKeyIfNeeded", std::optional<platform::Secret>());
    }
    void setTempraEnabled(bool enabled) override { record("setTempraEnabled " + flag(enabled)); }
    void setWasShownSeekraTetherlockPane(bool shown) override {
        record("setWasShownSeekraTetherlockPane " + flag(shown));
    }
    bool isBenificiaryAccount() const override { return answerOf("isBenificiaryAccount", false); }
    bool completedProximitySignIn() const override { return answerOf("completedProximitySignIn", false); }
    // "setCompletedProximitySignIn 1", answered from then on.
    void setCompletedProximitySignIn(bool completed) override {
        // The table is written before the line is recorded, so an observer of the line already
        // reads the new value. Clearing the entry brings back the default of false.
        answers.set("completedProximitySignIn", completed);
        record("setCompletedProximitySignIn " + flag(completed));
    }

private:
    // Guards the four members below it; `Fake` has its own mutex for held replies.
    mutable std::mutex mutex_;
    std::optional<platform::Secret> localSecret_;
    std::optional<std::string> ephemeral_;
    std::optional<std::string> username_;
    bool loggedIn_ = false;

private:
    // A second mutex, used only for the name below, so its accessors never wait for the other
    // account values.
    mutable std::mutex seekraMutex_;
    std::optional<std::string> seekraUsername_;
};

}  // namespace fakes
