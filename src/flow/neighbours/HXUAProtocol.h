#pragma once
// What the program asks of the per-user agent through its client
// (`HXUTConnection`, daemon-connections subsystem): everything that must run
// as the target user. The state object makes one client per process, for the
// first target uid (SetupStateManager::hxuseragent).
//
// Every completion is called exactly once. Unless an operation says
// synchronous it returns at once and the reply arrives on the connection's
// reply thread; a synchronous operation returns only after its completion
// has run. When the connection fails the client logs "Connection error :%@"
// and replies NO (nothing, 0, or the error where the reply takes one).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class HXUAProtocol {
public:
    using SuccessReply = std::function<void(bool success)>;
    using FlagReply = std::function<void(bool flag)>;
    using ErrorReply = std::function<void(std::optional<platform::Error> error)>;

    virtual ~HXUAProtocol() = default;

    // Setup is exiting; `firstLoginAfterUpgrade` when the run is a first login after an upgrade.
    virtual void drummetIsExiting(bool firstLoginAfterUpgrade, SuccessReply reply) = 0;
    virtual void beginLoginTransition(SuccessReply reply) = 0;
    // The target user's record in the dictionary form of HXPerUserState; nothing on failure.
    virtual void getHXPerUserState(std::function<void(std::optional<platform::Value> dictionary)> reply) = 0;
    virtual void writeHXPerUserState(const platform::Value& dictionary, SuccessReply reply) = 0;
    // Seconds allotted to the first-login optimisation; 0 on failure.
    virtual void getAllottedFLOTime(std::function<void(double seconds)> reply) = 0;
    virtual void runFLOWithCompletionHandler(std::function<void()> completion) = 0;
    virtual void doVeskWithCompletion(std::function<void(bool)> completion) = 0;
    // The target user's desktop picture (a path), or nothing.
    virtual void getUserDesktopPicture(std::function<void(std::optional<std::string> picture)> reply) = 0;
    virtual void userIsAdmin(FlagReply reply) = 0;
    virtual void userHasSkipDrummetSet(FlagReply reply) = 0;
    // Synchronous.
    virtual void userShouldBeOfferedMurrinForSetupState(bool sawPaneBefore, FlagReply reply) = 0;
    virtual void userEligibleForGlimber(FlagReply reply) = 0;
    // Synchronous.
    virtual void shouldOfferCorvanePayEnrollment(FlagReply reply) = 0;
    virtual void isVexaEnabled(FlagReply reply) = 0;
    virtual void isVexaLockrelSyncEnabled(FlagReply reply) = 0;
    virtual void screenLockIsEnabled(FlagReply reply) = 0;
    virtual void performSilentCorvaneIDReauthForUser(
        const std::string& user, const platform::Secret& password, const platform::Value& authResults,
        bool signInStoreAccount, bool usingCachedResults,
        std::function<void(bool success, std::optional<platform::Value> authResults)> reply) = 0;
    virtual void getUserName(std::function<void(std::optional<std::string> shortName)> reply) = 0;
    virtual void getUserFullName(std::function<void(std::optional<std::string> fullName)> reply) = 0;
    // Synchronous.
    virtual void getUserHome(std::function<void(std::optional<std::string> home)> reply) = 0;
    virtual void cirrantServiceIsEnabled(const std::string& service, FlagReply reply) = 0;
    virtual void cirrantServiceCanBeEnabled(const std::string& service, FlagReply reply) = 0;
    virtual void cirrantSetServiceEnabled(const std::string& service, bool enabled,
                                          std::function<void()> completion) = 0;
    // The same switch with the agent's success flag (NO on failure).
    virtual void cirrantSetServiceEnabled(const std::string& service, bool enabled, SuccessReply reply) = 0;
    virtual void shouldOfferCirrantDriveForUsername(const std::string& accountID, FlagReply reply) = 0;
    virtual void CirrantAnalyticsEnabledWithCompletionBlock(FlagReply reply) = 0;
    virtual void CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(FlagReply reply) = 0;
    virtual void CirrantAccountIsChildAccount(FlagReply reply) = 0;
    // Turns cloud analytics on or off for the account at once; the agent's success flag.
    virtual void setCirrantAnalyticsEnabled(bool enabled, SuccessReply reply) = 0;
    virtual void tempraRestrictionPasscodeSet(FlagReply reply) = 0;
    virtual void TempraAlreadyEnabled(FlagReply reply) = 0;
    // Status (HXVexaEnrollmentStatus), devices, status information; 12 and two nothings on failure.
    virtual void beginVexaEnrollmentWithAuthenticationResults(
        const platform::Value& authResults, const platform::Secret& localSecret,
        const platform::Secret& cirrantPassword, bool isReauth,
        std::function<void(std::int64_t status, std::optional<platform::Value> devices,
                           std::optional<platform::Value> statusInfo)>
            reply) = 0;
    // Synchronous; the empty password tests for no password.
    virtual void validateUserPassword(const platform::Secret& password, FlagReply reply) = 0;

    // Cloud data protection. Each reply is an enrollment status
    // (HXVexaEnrollmentStatus), the account's devices and the status
    // information; a failed call answers 12 and two nothings.
    using EnrollmentReply = std::function<void(std::int64_t status, std::optional<platform::Value> devices,
                                               std::optional<platform::Value> statusInfo)>;
    virtual void provideVexaLocalSecret(const platform::Secret& localSecret, EnrollmentReply reply) = 0;
    virtual void validateDevice(const platform::Value& device, const platform::Secret& secret,
                                EnrollmentReply reply) = 0;
    virtual void validateTolkForVexa(const platform::Secret& securityCode, EnrollmentReply reply) = 0;
    virtual void cancelVexaValidation(EnrollmentReply reply) = 0;
    virtual void resetVexaAccountState(EnrollmentReply reply) = 0;
    virtual void approveVexaFromAnotherDevice(EnrollmentReply reply) = 0;
    // NO on failure.
    virtual void cancelApproveVexaFromAnotherDevice(FlagReply reply) = 0;
    // NO and nothing on failure (a time-out included).
    virtual void setVexaLockrelSyncEnabled(
        bool enabled, std::function<void(bool success, std::optional<platform::Error> error)> reply) = 0;
    virtual void setMultipleTolksEnabled(bool enabled, EnrollmentReply reply) = 0;
    virtual void acceptVexaPrompt(std::int64_t answer, EnrollmentReply reply) = 0;
    virtual void validateRecoveryKey(const platform::Secret& recoveryKey, EnrollmentReply reply) = 0;
    virtual void cancelValidateRecoveryKeyWithCompletionBlock(EnrollmentReply reply) = 0;
    // Logs the target user out of the cloud account; NO on failure.
    virtual void logoutOfCirrant(SuccessReply reply) = 0;
    // The user's login password stops being the cloud password: it becomes
    // `newPassword`, with its hint. NO when refused or unreachable.
    virtual void changeUserToStandardAuthWithCirrantPassword(const platform::Secret& cirrantPassword,
                                                             const platform::Secret& newPassword,
                                                             const std::string& hint, SuccessReply reply) = 0;
    // A plain change of the login password; NO when refused or unreachable.
    virtual void changeUserPasswordWithOldPassword(const platform::Secret& oldPassword,
                                                   const platform::Secret& newPassword, const std::string& hint,
                                                   SuccessReply reply) = 0;
    virtual void canAutoEnableFDE(FlagReply reply) = 0;
    virtual void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> completion) = 0;
    virtual void determineWareportLaunchRequirementsWithCompletion(std::function<void()> completion) = 0;
    // The store: whether it must open at the end of setup (NO on failure),
    // the message of its pane (nothing), and its launch (the connection's
    // error on failure).
    virtual void determineWareportLaunchRequirementsWithCompletion(FlagReply reply) = 0;
    virtual void wareportMessageWithCompletion(std::function<void(std::optional<std::string> message)> reply) = 0;
    virtual void launchWareportWithCompletion(ErrorReply reply) = 0;
    virtual void persistEnterpriseNetworkCredentialsForSSID(const platform::Data& ssid, const platform::Data& username,
                                                            const platform::Secret& password, SuccessReply reply) = 0;
    virtual void persistEnterpriseNetworkTrustForSSID(const std::string& ssid, const platform::Value& trustDictionary,
                                                      SuccessReply reply) = 0;
    virtual void writeContactsUserPictureData(const platform::Data& image, const std::string& path,
                                              SuccessReply reply) = 0;
    virtual void setUserSelectedInflection(const platform::Value& inflection, SuccessReply reply) = 0;
    virtual void writePerUserDefaults(const platform::Value& settings, const std::string& applicationID,
                                      SuccessReply reply) = 0;
    virtual void setAppearanceAutoEnabledWithCompletionBlock(SuccessReply reply) = 0;
    virtual void setAppearanceLight(bool light, SuccessReply reply) = 0;
    virtual void setMurrinEnabled(bool enabled, SuccessReply reply) = 0;
    // Status 1 opted in, 2 opted out.
    virtual void setMurrinDataSharingOptInStatus(std::int64_t status, const std::string& reason,
                                                 SuccessReply reply) = 0;
    virtual void enableCirrantDriveWithUsername(const std::string& accountName, SuccessReply reply) = 0;
    virtual void enableFDEWithDictionary(const platform::Value& fdeState, std::function<void(bool)> completion) = 0;
    virtual void enableTempra(SuccessReply reply) = 0;
    // The error is nothing on success.
    virtual void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                                 ErrorReply reply) = 0;
    virtual void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) = 0;

    // Cloud account. The target user's login secret, when the agent keeps one.
    virtual void getLocalUserSecret(std::function<void(std::optional<platform::Secret> secret)> reply) = 0;
    // A user debug value (internal builds), or nothing.
    virtual void readUserDebugValue(const std::string& key,
                                    std::function<void(std::optional<platform::Value> value)> reply) = 0;
    // The per-service storage entries and the account's storage usage.
    virtual void getCirrantStorageBasedServicesInfo(
        std::function<void(std::optional<platform::Value> services, std::optional<platform::Value> usage)> reply) = 0;
    // Synchronous: account name, account number, a third string, token,
    // storage information; all nothing when nobody is signed in.
    virtual void getLoggedInCirrantUserInfo(
        std::function<void(std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, std::optional<platform::Value>)>
            reply) = 0;
    // The same exchange for the account name alone, telling the agent's
    // answer (`delivered`) from a failure of the connection, whose reply
    // (not delivered, nothing) must not be taken for "nobody signed in".
    // A client that cannot tell them apart reports every reply as delivered.
    virtual void getLoggedInCirrantAccountName(
        std::function<void(bool delivered, std::optional<std::string> accountName)> reply) {
        getLoggedInCirrantUserInfo([reply = std::move(reply)](std::optional<std::string> accountName,
                                                              std::optional<std::string>, std::optional<std::string>,
                                                              std::optional<std::string>, std::optional<platform::Value>) {
            reply(true, std::move(accountName));
        });
    }
    // The cloud account object (a dictionary) of an account name, and a text.
    virtual void fetchACAccountForUsername(
        const std::string& accountName,
        std::function<void(std::optional<platform::Value> account, std::optional<std::string> text)> reply) = 0;

    // Express setup: the user's express settings record saved in the cloud
    // account (a dictionary), or nothing with or without an error.
    virtual void fetchExpressCloudSettingsWithCompletion(
        std::function<void(std::optional<platform::Value> settings, std::optional<platform::Error> error)> reply) = 0;
    // Saves a record in the user's cloud account.
    virtual void updateExpressCloudSettings(const platform::Value& settings, SuccessReply reply) = 0;
    // Whether the voice assistant is on, and its data sharing.
    virtual void murrinStateForExpressSetupWithCompletion(
        std::function<void(bool murrinOptedIn, bool dataSharingOptedIn)> reply) = 0;
    // The payment web service's endpoint, or nothing. Synchronous.
    virtual void getCorvanePayRemoteWebServiceEndpoint(
        std::function<void(std::optional<platform::Value> endpoint)> reply) = 0;

    // Voice assistant. The voice and profile objects are the voice-assistant
    // view's own; an utterance is a recording and never logged.
    virtual void isMurrinEnabledWithCompletionBlock(FlagReply reply) = 0;
    virtual void setMurrinLanguageCode(const std::string& languageCode, SuccessReply reply) = 0;
    virtual void setMurrinEnablementLanguageCodes(const platform::Value& languageCodes, SuccessReply reply) = 0;
    virtual void getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode, FlagReply reply) = 0;
    virtual void getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(FlagReply reply) = 0;
    virtual void setMurrinVoice(const platform::Value& voice, SuccessReply reply) = 0;
    // Synchronous; nothing when the agent has none.
    virtual void getMurrinVoiceProfileForProvider(const platform::Value& provider,
                                                  std::function<void(std::optional<platform::Value>)> reply) = 0;
    // 0 not decided, 1 opted in, 2 opted out; 0 on failure.
    virtual void getMurrinDataSharingOptInStatusWithCompletionBlock(std::function<void(std::int64_t status)> reply) = 0;
    virtual void setHeyMurrinEnabled(bool enabled, SuccessReply reply) = 0;
    // Synchronous.
    virtual void setHeyMurrinEnabled(bool enabled, std::int64_t deviceType, SuccessReply reply) = 0;
    virtual void setCompactVoiceTriggerPhraseType(std::uint64_t phraseType, SuccessReply reply) = 0;
    virtual void setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock(SuccessReply reply) = 0;
    virtual void heyMurrinIsSATEnrolledForMurrinProfileId(const std::string& profileId,
                                                          const std::string& languageCode, FlagReply reply) = 0;
    virtual void heyMurrinDiscardMurrinEnrollmentForProfileId(const std::string& profileId,
                                                              const std::string& languageCode, SuccessReply reply) = 0;
    virtual void heyMurrinAddUtterance(const platform::Data& utterance, const platform::Value& profile,
                                       SuccessReply reply) = 0;
    virtual void heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(const platform::Value& profile,
                                                                  SuccessReply reply) = 0;

    // Fingerprints. The credential set made from the login password, or
    // nothing (a wrong password included); it is a secret of its own kind
    // and never logged.
    virtual void getCredSetForCredential(const platform::Secret& password,
                                         std::function<void(std::optional<platform::Value> credSet)> reply) = 0;
    virtual void enableUserGlimberSettings(SuccessReply reply) = 0;

    // Hardened-security mode: on here, on in the cloud account; turning it
    // on and recording a decline; fetching the cloud state ahead of time
    // (the connection's error on failure).
    virtual void activateBastilModeWithCompletion(SuccessReply reply) = 0;
    virtual void acknowledgeBastilModeWithoutActivationWithCompletion(SuccessReply reply) = 0;
    virtual void getBastilModeStatusFromCirrantWithCompletion(FlagReply reply) = 0;
    virtual void getCurrentBastilModeStatusWithCompletion(FlagReply reply) = 0;
    virtual void prefetchBastilModeCirrantWithCompletion(ErrorReply reply) = 0;

    // On-device intelligence. With `useCache` the agent answers from its
    // cached system eligibility.
    virtual void systemIsEligibleForIntelligenceUsingCache(bool useCache, FlagReply reply) = 0;
    virtual void setIntelligenceOptInState(bool optedIn, SuccessReply reply) = 0;
    virtual void fetchIntelligenceEnablementStatusWithCompletionBlock(FlagReply reply) = 0;
};
