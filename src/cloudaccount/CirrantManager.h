#pragma once
// The single in-memory record of the target user's cloud account during one
// run: the sign-in result (account name, password, token, the whole
// authentication results), the store account, the services to switch on,
// the data-protection status the data-protection panes walk, the
// disk-encryption choices the tasks before the first login hand to the
// agent, and the storage-based services information that decides the
// storage offer. It shows nothing and persists nothing.
//
// The state object makes one instance: plain before any user exists
// (make()), with the per-user agent in the per-user run (initWithUserAgent(),
// which blocks at most 3 seconds for the user debug value and then as long
// as one sign-in cache query). Every member may be called from any thread;
// each property is read and written whole under one lock. The storage
// entries live on the serial queue "corvane.PelwickX.storageBasedServicesInfo":
// written from the agent's reply, read synchronously (never from that queue).
//
// Secrets (password, token, local secret, recovery key, the disk-encryption
// password) are kept as Secrets, never logged; the stored authentication
// results leave out the password and the token, which live only in
// password() and pet(). The disk-encryption request (FDEState()) carries the
// key and the password only for the call that enables encryption, and its
// log line is written before they are added.
//
// The cloud account object (acAccount()) comes from the agent, which holds
// the user's account store ("fetchACAccountForUsername:"); it is a dictionary
// with "firstName", "lastName" (strings), "isManaged" (boolean: a managed
// account of an organisation) and "properties" (dictionary; "AccountDelegate"
// -> "corvaneAccountInfo" -> "hasPaymentInfo").

#include "cloudaccount/CirrantStorageInfo.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "platform/dispatch/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class HXCirrantUtilitiesProtocol;
class ServicesManagerProtocol;
class HXSAConnectionProtocol;
namespace platform::cloudaccounts {
class AuthenticationAccounts;
}

// Keys of the authentication results the manager reads.
namespace CirrantAuthResultKey {
inline constexpr const char* kUsername = "corvane.auth.username";
inline constexpr const char* kPassword = "corvane.auth.password";
inline constexpr const char* kPET = "corvane.auth.password-equivalent-token";
inline constexpr const char* kIsDovra2 = "corvane.auth.dovra2";
inline constexpr const char* kConfigurationInfo = "corvane.auth.configuration-info";
inline constexpr const char* kAcceptedTerms = "corvane.auth.accepted-terms";
}  // namespace CirrantAuthResultKey

// What the manager works with; empty members answer as absent services do.
struct CirrantManagerServices {
    std::shared_ptr<HXSAConnectionProtocol> systemAdministration;
    std::shared_ptr<HXCirrantUtilitiesProtocol> utilities;
    std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts> accountManager;
    // The disk-encryption service's recovery-password generator.
    std::function<std::optional<platform::Secret>()> recoveryKeyGenerator;
    // Whether the terms-required marker exists.
    std::function<bool()> tosRequiredCookieExists;

    // The program's own.
    static CirrantManagerServices system();
};

class CirrantManager final : public CirrantManagerProtocol, public std::enable_shared_from_this<CirrantManager> {
public:
    // How long initWithUserAgent() waits for the user debug value.
    static constexpr std::chrono::seconds kDebugValueWait{3};
    static constexpr const char* kWaitForStorageCalculations = "WaitForStorageCalculations";
    static constexpr std::chrono::seconds kFamilyCircleWait{10};

    // The instance used before any user exists.
    static std::shared_ptr<CirrantManager> make(CirrantManagerServices services);
    // The instance of the per-user run (the agent may be empty).
    static std::shared_ptr<CirrantManager> initWithUserAgent(CirrantManagerServices services,
                                                             std::shared_ptr<HXUAProtocol> userAgent);

    explicit CirrantManager(CirrantManagerServices services);
    ~CirrantManager() override;

    // --- CirrantManagerProtocol
    void setLocalUserSecret(std::optional<platform::Secret> secret) override;
    std::optional<platform::Secret> localUserSecret() const override;
    bool abortSetup() const override;
    void setAbortSetup(bool abort) override;
    bool hasLoggedTargetUserIn() const override;
    void setHasLoggedTargetUserIn(bool loggedIn) override;
    std::optional<std::string> username() const override;
    void setUsername(std::optional<std::string> username) override;
    std::optional<platform::Secret> password() const override;
    platform::Value authenticationResultsDictionary() const override;
    std::optional<std::string> commerceAccountUsername() const override;
    platform::Value commerceAccountAuthResults() const override;
    bool creating() const override;
    bool isFirstAccountLogin() const override;
    bool userWasReprompted() const override;
    bool isQuimb() const override;
    bool hasPaymentInfo() const override;
    // The account's family, asked of the cloud back end once per sign-in
    // epoch for the signed-in account, waiting at most kFamilyCircleWait
    // (the answer is kept whenever it comes); null without one.
    platform::Value familyCircle() const;
    // The circle's members, each {"AccountName", "ParentalControls", "AskToBuyEnabled"}.
    platform::Value familyMembers() const override;
    // Logs its answer.
    bool isParentallyControlled() const override;
    platform::Value storageBasedServicesInfo() const override;
    platform::Value storageUsage() const override;
    std::shared_ptr<platform::DispatchLatch> storageDeterminationSemaphore() const override;
    void setSeekraUsername(std::optional<std::string> username) override;
    std::optional<std::string> ephermeralUsername() const override;
    void setEphermeralUsername(std::optional<std::string> username) override;
    void loginSuccessful(const std::shared_ptr<HXUAProtocol>& userAgent) override;
    void updatedWithAuthResultsDict(const platform::Value& authResults) override;
    platform::Value acAccount() const override;
    bool migrateToCirrantDrive() const override;
    bool enableFDE() const override;
    bool shouldEscrowFDEKeyToMDM() const override;
    bool useFDECirrantRecovery() const override;
    platform::Value FDEState() const override;
    bool TempraEnabled() const override;
    bool wasShownSeekraTetherlockPane() const override;
    bool agreedToTOS() const override;
    void setAgreedToTOS(bool agreed) override;
    void setEnableFDE(bool enable) override;
    void setUseFDECirrantRecovery(bool useRecovery) override;
    void setShouldEscrowFDEKeyToMDM(bool escrow) override;
    bool isRecoveryKeyRepairFlow() const override;
    void setIsRecoveryKeyRepairFlow(bool repair) override;
    bool wasShownFDEUpsell() const override;
    void setWasShownFDEUpsell(bool shown) override;
    void setFDEUserName(std::optional<std::string> shortName) override;
    void setFDEUserPassword(std::optional<platform::Secret> password) override;
    bool hasFDEUserCredentials() const override;
    std::optional<platform::Secret> createFDERecoveryKeyIfNeeded() override;
    void setTempraEnabled(bool enabled) override;
    void setWasShownSeekraTetherlockPane(bool shown) override;
    bool isBenificiaryAccount() const override;

    // --- the rest of the record
    std::optional<platform::Secret> pet() const;
    bool isDovra2() const;
    platform::Value akConfigurationDictionary() const;
    void setCreating(bool creating);
    void setUserWasReprompted(bool reprompted);
    void setCompletedProximitySignIn(bool completed) override;
    bool completedProximitySignIn() const override;
    std::optional<std::string> seekraUsername() const override;
    bool abortSyncSetup() const;
    void setAbortSyncSetup(bool abort);
    std::set<std::string> cirrantServicesToEnable() const;
    void addCirrantServiceToEnable(const std::string& identifier);
    void removeCirrantServiceToEnable(const std::string& identifier);
    void setHasBeenOfferedCirrantDriveMigration(bool offered);
    bool hasBeenOfferedCirrantDriveMigration() const;
    void setMigrateToCirrantDrive(bool migrate);
    bool isUpgrade() const;
    std::int64_t vexaEnrollmentStatus() const;
    void setVexaEnrollmentStatus(std::int64_t status);
    platform::Value vexaStatusInfo() const;
    void setVexaStatusInfo(platform::Value info);
    // The account's devices of the last data-protection answer that gave some.
    platform::Value vexaDevices() const;
    void setVexaDevices(platform::Value devices);
    bool offerRemoteApproval() const;
    void setOfferRemoteApproval(bool offer);
    bool offerToUseRecoveryKey() const;
    void setOfferToUseRecoveryKey(bool offer);
    std::optional<platform::Secret> FDERecoveryKey() const;
    std::optional<std::string> userFullname() const;
    bool hasCorvaneProvidedID() const;
    static std::vector<std::string> corvaneProvidedIDDomainNames();
    platform::Value additionalRequestAttributesDict() const;
    // The diagnostics choices of the account's configuration information.
    bool cirrantDiagnosticsValueSet() const;
    bool cirrantCorvaneDiagnosticsValueSet() const;
    bool cirrantThirdPartyDiagnosticsValueSet() const;
    bool cirrantDiagnosticsEnabled() const;
    bool cirrantCorvaneDiagnosticsEnabled() const;
    bool cirrantThirdPartyDiagnosticsEnabled() const;
    // What the sign-in panes record beyond the results (CirrantManagerSignIn.cpp).
    bool existing() const;
    void setExisting(bool existing);
    platform::Value continuationData() const;
    void setContinuationData(platform::Value data);
    bool doingCommerceAuth() const;
    void setDoingCommerceAuth(bool doing);
    bool skipOmniraDueToServerError() const;
    void setSkipOmniraDueToServerError(bool skip);
    std::optional<std::string> localizedOmniraError() const;
    void setLocalizedOmniraError(std::optional<std::string> error);
    void setCommerceAccountUsername(std::optional<std::string> username);
    std::optional<platform::Secret> commerceAccountPET() const;
    void setCommerceAccountPET(std::optional<platform::Secret> pet);
    void setCommerceAccountAuthResults(platform::Value results);
    platform::Value commerceAccountResponseDict() const;
    void setCommerceAccountResponseDict(platform::Value response);
    platform::Value commerceAccountTOSVersionsDict() const;
    void setCommerceAccountTOSVersionsDict(platform::Value versions);
    bool commerceAccountNeedsRepair() const;
    void setCommerceAccountNeedsRepair(bool needsRepair);
    // The cloud sign-in delegate of the last sign-in (an opaque object of the
    // account services), kept for the panes that sign in again.
    std::shared_ptr<void> repromptDelegate() const;
    void setRepromptDelegate(std::shared_ptr<void> delegate);
    // The five commerce-account fields back to nothing.
    void clearCommerceAccount();

    // Clears hasLoggedTargetUserIn and re-arms the one-shot storage and
    // family-circle fetches (waiting for a family fetch under way).
    void resetState();
    // Does nothing.
    void applySettings();

    // The account's profile picture, from the account object's "picture"
    // (image data) of the signed-in account; logs when there is none. The
    // name and password are not used (nor kept). Asks the agent for the
    // account object when none is held yet: never on the main thread.
    void populateMeCardPhotoWithUsername(const std::optional<std::string>& username,
                                         const std::optional<platform::Secret>& password);
    std::optional<platform::Data> meCardPhoto() const;
    // Whether the cloud password is the login password: NO once disabled
    // (and NO before).
    bool usesCirrantAsLogin() const;
    void cirrantAsLoginHasBeenDisabled();
    // Reads whether the device-analytics choice is set; the answer changes nothing.
    void transferCirrantDiagnosticsSettingsToUser(const ServicesManagerProtocol& services) const;

private:
    struct Record;
    template <typename T>
    T read(T Record::*member) const;
    template <typename T>
    void write(T Record::*member, T value);

    void askForStorageDebugValue(HXUAProtocol& userAgent);
    void adoptSignedInAccount(const std::shared_ptr<HXUAProtocol>& userAgent);
    void askForLocalUserSecret(HXUAProtocol& userAgent);
    std::optional<bool> configurationFlag(const char* key) const;
    // The recovery key, made on the first call of the run that can make one.
    std::optional<platform::Secret> ensureRecoveryKey() const;

    CirrantManagerServices services_;
    std::shared_ptr<HXUAProtocol> userAgent_;
    mutable std::mutex mutex_;
    std::unique_ptr<Record> record_;
    std::shared_ptr<CirrantStorageInfo> storage_;
    mutable std::mutex accountMutex_;
    mutable platform::Value acAccount_;
    // Held for the whole family fetch, so concurrent first callers wait for it.
    mutable std::mutex familyFetchMutex_;
    mutable bool familyFetched_ = false;
    mutable std::mutex circleMutex_;
    mutable platform::Value circle_;
};
