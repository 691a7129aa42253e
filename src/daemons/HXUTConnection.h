#pragma once
// The program's client of the per-user agent: everything that must happen as
// the user being set up goes through it. The program reaches the agent
// through the trampoline service "corvane.hxusertrampoline": initWithUID()
// first binds the connection to the target user's agent; after that the same
// connection carries the agent's operations.
//
// The state object makes the one instance of the program (one per process,
// for the first target uid). The connection is made by the first operation
// and lives as long as the instance; it is never re-created (after an
// interruption, later calls go to the trampoline's next owner, which knows
// no binding, so they take their failure replies).
//
// Every operation forwards its arguments to the agent operation of the same
// name and calls its reply exactly once: with the agent's answer, or, when
// the call cannot be delivered or answered, with the failure reply of its
// types (NO, nil, 0, 0.0; HXVexaStatusUnknown (12) with nil devices and
// status information for the eleven data-protection operations that reply a
// status; the delivery error itself for the five whose reply is a lone
// error). Before a failure reply it logs "Connection error :<error>" (the
// eight hardened-mode and intelligence operations: "Connection error:
// <error>") with the error made safe, and asks LogSnitch to trace the
// trampoline. Sixteen operations log a line before they send. The client
// never retries, caches or reorders.
//
// Every call has a time-out: the operation's from HXUAOperations(), and
// kHXTrampolineStepTimeout for the trampoline step. An agent or trampoline
// that is alive but silent gets the failure reply once it has passed (the
// trampoline step: no instance, after the line "Timed out creating
// trampoline to uid <uid>").
//
// Threads: asynchronous replies and failure replies run on the messaging
// layer's queue; callers dispatch to the main queue themselves. The thirteen
// synchronous operations, and initWithUID(), block the calling thread until
// their reply or failure reply has run, which is within their time-out.
// Interruption and invalidation are logged and traced on the main queue.
//
// Secrets (passwords, local secrets, security codes, recovery keys, the
// disk-encryption request's password and key) travel only as secrets and
// are never logged; nor is a voice recording or a voice profile.

#include "daemons/HXServiceLink.h"
#include "daemons/HXServiceProxy.h"
#include "flow/neighbours/HXUAProtocol.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/ipc/ServiceConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct HXUAOperation;

class HXUTConnection final : public HXUAProtocol, public std::enable_shared_from_this<HXUTConnection> {
public:
    using ErrorHandler = std::function<void(const platform::Error& error)>;
    using BoolReply = std::function<void(bool)>;
    using ObjectReply = std::function<void(std::optional<platform::Value> object)>;
    using StringReply = std::function<void(std::optional<std::string> text)>;
    using SecondsReply = std::function<void(double seconds)>;
    // HXVexaEnrollmentStatus, the user's trusted devices, the status information.
    using EnrollmentReply = std::function<void(std::int64_t status, std::optional<platform::Value> devices,
                                               std::optional<platform::Value> statusInformation)>;

    // The connection with an error handler installed, sending asynchronously
    // or synchronously.
    using Proxy = HXServiceProxy;

    // A client bound to the agent of `uid`, or nothing when the trampoline
    // cannot be reached, refuses or does not answer in time. Logs "Creating
    // trampoline to uid <uid>" and blocks until the trampoline answers or
    // the step's time-out has passed. Tests may shorten every call's time-out
    // to `longestCall`.
    static std::shared_ptr<HXUTConnection> initWithUID(std::uint32_t uid);
    static std::shared_ptr<HXUTConnection> initWithUID(std::uint32_t uid, platform::ipc::Timeout longestCall);

    // An instance without the trampoline step (tests; the program uses
    // initWithUID()).
    HXUTConnection();
    explicit HXUTConnection(platform::ipc::Timeout longestCall);
    ~HXUTConnection() override;

    // Makes the connection, once.
    void startConnection();
    Proxy connectionWithErrorHandler(ErrorHandler handler);
    Proxy synchronousConnectionWithErrorHandler(ErrorHandler handler);
    std::shared_ptr<platform::ipc::ServiceConnection> connection() const;
    void setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection);

    // Identity, appearance and password.
    void getUserHome(StringReply reply) override;  // synchronous
    void getUserName(StringReply reply) override;
    void getUserFullName(StringReply reply) override;
    // The agent's answer when it is a string (a picture reference), else nil.
    void getUserDesktopPicture(StringReply reply) override;
    void setUserPicture(const platform::Data& picture, BoolReply reply);
    void writeContactsUserPictureData(const platform::Data& image, const std::string& path, BoolReply reply) override;
    void setAppearanceAutoEnabledWithCompletionBlock(BoolReply reply) override;
    void setAppearanceLight(bool light, BoolReply reply) override;
    void getUserAppearanceIsLight(BoolReply reply);
    void userIsAdmin(BoolReply reply) override;
    void userHasSkipDrummetSet(BoolReply reply) override;
    // Synchronous; the empty password tests for no password.
    void validateUserPassword(const platform::Secret& password, BoolReply reply) override;
    void changeUserToStandardAuthWithCirrantPassword(const platform::Secret& cirrantPassword,
                                                     const platform::Secret& newPassword, const std::string& hint,
                                                     BoolReply reply) override;
    void changeUserPasswordWithOldPassword(const platform::Secret& oldPassword, const platform::Secret& newPassword,
                                           const std::string& hint, BoolReply reply) override;
    void beginLoginTransition(BoolReply reply) override;
    void getLocalUserSecret(std::function<void(std::optional<platform::Secret> secret)> reply) override;
    void queueOSUpdateForTonightInstall(const std::string& updateIdentifier, ErrorReply reply);
    void screenLockIsEnabled(BoolReply reply) override;

    // Per-user preferences and setup state.
    void readUserBooleanDefault(const std::string& key, const std::string& applicationID, BoolReply reply);
    void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                         ErrorReply reply) override;
    void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) override;
    void writePerUserDefaults(const platform::Value& settings, const std::string& applicationID,
                              BoolReply reply) override;
    void getHXPerUserState(ObjectReply reply) override;
    void writeHXPerUserState(const platform::Value& dictionary, BoolReply reply) override;
    void readUserDebugValue(const std::string& key, ObjectReply reply) override;
    void setUserLocalePreferencesFromArchive(const platform::Value& archive, BoolReply reply);
    void getHXResumeSettings(ObjectReply reply);
    void writeHXResumeSettings(const platform::Value& settings, BoolReply reply);

    // Session and first-login tasks.
    void getEstimatedBackgroundRunningTime(SecondsReply reply);
    void getEstimatedForegroundRunningTime(SecondsReply reply);
    void getAllottedFLOTime(SecondsReply reply) override;
    void runFLOWithCompletionHandler(BoolReply reply);
    void runFLOWithCompletionHandler(std::function<void()> completion) override;
    void doVeskWithCompletion(BoolReply reply) override;
    void drummetIsExiting(bool exiting, BoolReply reply) override;
    void signalPhase1CompleteWithCompletionHandler(BoolReply reply) override;

    // Cloud account.
    void shouldOfferCirrantSecurityForUsername(const std::string& accountName, BoolReply reply);
    void shouldOfferCirrantDriveForUsername(const std::string& accountName, BoolReply reply) override;
    void fetchACAccountForUsername(const std::string& accountName,
                                   std::function<void(std::optional<platform::Value> account,
                                                      std::optional<std::string> text)>
                                       reply) override;
    void getCirrantStorageBasedServicesInfo(
        std::function<void(std::optional<platform::Value> services, std::optional<platform::Value> info)> reply)
        override;
    void cirrantAccountIsChildAccount(BoolReply reply);
    void CirrantAccountIsChildAccount(BoolReply reply) override;
    void cirrantAnalyticsEnabledWithCompletionBlock(BoolReply reply);
    void CirrantAnalyticsEnabledWithCompletionBlock(BoolReply reply) override;
    void cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(BoolReply reply);
    void CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(BoolReply reply) override;
    void setCirrantAnalyticsEnabled(bool enabled, BoolReply reply) override;
    void performSilentCorvaneIDReauthForUser(
        const std::string& user, const platform::Secret& password, const platform::Value& authResults,
        bool signInStoreAccount, bool usingCachedResults,
        std::function<void(bool success, std::optional<platform::Value> authResults)> reply) override;
    void getCirrantDelegateRequestDictionary(ObjectReply reply);
    void finishCirrantLoginWithUsername(const std::string& accountName, const platform::Value& authResults,
                                        const platform::Value& delegateResponse, BoolReply reply);
    void enableCirrantDriveWithUsername(const std::string& accountName, BoolReply reply) override;
    void logoutOfCirrant(BoolReply reply) override;
    // Synchronous: four strings and a dictionary describing the signed-in account.
    void getLoggedInCirrantUserInfo(std::function<void(std::optional<std::string>, std::optional<std::string>,
                                                       std::optional<std::string>, std::optional<std::string>,
                                                       std::optional<platform::Value>)>
                                        reply) override;
    // The same operation; a failed connection answers not delivered.
    void getLoggedInCirrantAccountName(
        std::function<void(bool delivered, std::optional<std::string> accountName)> reply) override;
    void cirrantServiceIsEnabled(const std::string& service, BoolReply reply) override;
    void cirrantServiceCanBeEnabled(const std::string& service, BoolReply reply) override;
    void cirrantSetServiceEnabled(const std::string& service, bool enabled, BoolReply reply) override;
    void cirrantSetServiceEnabled(const std::string& service, bool enabled, std::function<void()> completion) override;
    void getBRDeviceDictForUser(const std::string& userName, ObjectReply reply);
    void fetchExpressCloudSettingsWithCompletion(
        std::function<void(std::optional<platform::Value> settings, std::optional<platform::Error> error)> reply)
        override;
    void updateExpressCloudSettings(const platform::Value& settings, BoolReply reply) override;

    // Cloud data protection.
    void beginVexaEnrollmentWithAuthenticationResults(const platform::Value& authResults,
                                                      const platform::Secret& localSecret,
                                                      const platform::Secret& cirrantPassword, bool isReauth,
                                                      EnrollmentReply reply) override;
    void provideVexaLocalSecret(const platform::Secret& localSecret, EnrollmentReply reply) override;
    void validateDevice(const platform::Value& device, const platform::Secret& secret, EnrollmentReply reply) override;
    void validateTolkForVexa(const platform::Secret& securityCode, EnrollmentReply reply) override;
    void cancelVexaValidation(EnrollmentReply reply) override;
    void resetVexaAccountState(EnrollmentReply reply) override;
    void approveVexaFromAnotherDevice(EnrollmentReply reply) override;
    void cancelApproveVexaFromAnotherDevice(BoolReply reply) override;
    void isVexaEnabled(BoolReply reply) override;
    void isVexaLockrelSyncEnabled(BoolReply reply) override;
    void setVexaLockrelSyncEnabled(bool enabled,
                                   std::function<void(bool success, std::optional<platform::Error> error)> reply) override;
    void setMultipleTolksEnabled(bool enabled, EnrollmentReply reply) override;
    void acceptVexaPrompt(std::int64_t answer, EnrollmentReply reply) override;
    void validateRecoveryKey(const platform::Secret& recoveryKey, EnrollmentReply reply) override;
    void cancelValidateRecoveryKeyWithCompletionBlock(EnrollmentReply reply) override;

    // Disk encryption. The request's "FDEUserPassword" and "FDERecoveryKey"
    // are secrets (HXFDEStateSecretKeys()).
    void enableFDEWithDictionary(const platform::ipc::SecretDictionary& request, BoolReply reply);
    void enableFDEWithDictionary(const platform::Value& fdeState, std::function<void(bool)> completion) override;
    void canAutoEnableFDE(BoolReply reply) override;

    // Voice assistant.
    void userHasBeenOfferedForlet(BoolReply reply);
    void userShouldBeOfferedMurrinForSetupState(bool setupState, BoolReply reply) override;  // synchronous
    void isMurrinEnabledWithCompletionBlock(BoolReply reply) override;
    void isMurrinUsingDefaultVoiceWithCompletionBlock(BoolReply reply);  // synchronous
    void setMurrinEnabled(bool enabled, BoolReply reply) override;
    void setMurrinLanguageCode(const std::string& languageCode, BoolReply reply) override;
    void setMurrinEnablementLanguageCodes(const platform::Value& languageCodes, BoolReply reply) override;
    void getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode, BoolReply reply) override;
    void getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(BoolReply reply) override;
    void setMurrinVoice(const platform::Value& voice, BoolReply reply) override;
    void getMurrinVoiceProfileForProvider(const platform::Value& provider, ObjectReply reply) override;  // synchronous
    void getMurrinDataSharingOptInStatusWithCompletionBlock(std::function<void(std::int64_t status)> reply) override;
    void setMurrinDataSharingOptInStatus(std::int64_t status, const std::string& reason, BoolReply reply) override;
    void murrinStateForExpressSetupWithCompletion(
        std::function<void(bool murrinOptedIn, bool dataSharingOptedIn)> reply) override;
    void isHeyMurrinEnabledWithCompletionBlock(BoolReply reply);
    void setHeyMurrinEnabled(bool enabled, BoolReply reply) override;
    void setHeyMurrinEnabled(bool enabled, std::int64_t deviceType, BoolReply reply) override;  // synchronous
    void setCompactVoiceTriggerPhraseType(std::uint64_t phraseType, BoolReply reply) override;   // synchronous
    void setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock(BoolReply reply) override;  // synchronous
    void heyMurrinIsSATEnrolledForMurrinProfileId(const std::string& profileId, const std::string& languageCode,
                                                  BoolReply reply) override;  // synchronous
    void heyMurrinDiscardMurrinEnrollmentForProfileId(const std::string& profileId, const std::string& languageCode,
                                                      BoolReply reply) override;  // synchronous
    void heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage(const std::string& languageCode, BoolReply reply);
    void heyMurrinAddUtterance(const platform::Data& utterance, const platform::Value& profile, BoolReply reply) override;
    void heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(const platform::Value& profile, BoolReply reply) override;

    // Fingerprint and payments.
    void userEligibleForGlimber(BoolReply reply) override;
    void getCredSetForCredential(const platform::Secret& password, ObjectReply reply) override;
    void enableUserGlimberSettings(BoolReply reply) override;
    void shouldOfferCorvanePayEnrollment(BoolReply reply) override;  // synchronous
    void getCorvanePayRemoteWebServiceEndpoint(ObjectReply reply) override;  // synchronous

    // Usage limits.
    void enableTempra(BoolReply reply) override;
    void tempraRestrictionPasscodeSet(BoolReply reply) override;
    void tempraAlreadyEnabled(BoolReply reply);
    void TempraAlreadyEnabled(BoolReply reply) override;

    // Application store.
    void launchWareportWithCompletion(ErrorReply reply) override;
    void determineWareportLaunchRequirementsWithCompletion(BoolReply reply) override;
    void determineWareportLaunchRequirementsWithCompletion(std::function<void()> completion) override;
    void wareportMessageWithCompletion(StringReply reply) override;

    // Enterprise Wi-Fi. The password's bytes travel base64-encoded inside a secret.
    void persistEnterpriseNetworkCredentialsForSSID(const platform::Data& ssid, const platform::Data& username,
                                                    const platform::Secret& password, BoolReply reply) override;
    void persistEnterpriseNetworkTrustForSSID(const std::string& ssid, const platform::Value& trustDictionary,
                                              BoolReply reply) override;

    // Grammatical inflection.
    void setUserSelectedInflection(const platform::Value& inflection, BoolReply reply) override;

    // Hardened-security mode.
    void activateBastilModeWithCompletion(BoolReply reply) override;
    void acknowledgeBastilModeWithoutActivationWithCompletion(BoolReply reply) override;
    void getBastilModeStatusFromCirrantWithCompletion(BoolReply reply) override;
    void getCurrentBastilModeStatusWithCompletion(BoolReply reply) override;
    void prefetchBastilModeCirrantWithCompletion(ErrorReply reply) override;

    // On-device intelligence.
    void systemIsEligibleForIntelligenceUsingCache(bool useCache, BoolReply reply) override;
    void setIntelligenceOptInState(bool optedIn, BoolReply reply) override;
    void fetchIntelligenceEnablementStatusWithCompletionBlock(BoolReply reply) override;

private:
    // The forwarding rule: the operation's log line (if any) is written by
    // the caller; a per-operation error handler logs the connection error and
    // gives `reply` its failure values; the operation goes to the synchronous
    // or asynchronous proxy with the arguments and `reply` unchanged.
    template <typename... R>
    void forward(const char* selector, platform::ipc::Arguments arguments, std::function<void(R...)> reply);
    // The same, with the failure values going to `failed` instead of `reply`.
    template <typename... R>
    void forward(const char* selector, platform::ipc::Arguments arguments, std::function<void(R...)> reply,
                 std::function<void(R...)> failed);

    HXServiceLink link_;
};
