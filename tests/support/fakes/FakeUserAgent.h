/*
 * Stands in for the user agent in tests: it notes what it was asked and replies with answers the
 * test has set. Most overrides are thin and pass their callback to flag, success, text, error or
 * enrollment, which fix the type of the answer and its default. What a test may want to inspect
 * beyond the recorded lines is stored before the reply is sent: written records, saved settings,
 * and secrets. Two mutexes guard that stored state, and both are released before a reply is
 * issued, so a callback can call the accessors.
 */
#pragma once
// The client of the per-user agent. Every operation is recorded by name,
// some with their arguments ("drummetIsExiting 1", "writeHXPerUserState",
// "cirrantServiceIsEnabled <service>"), and answers from the table by its
// name, else its failure default (NO, nothing, 0; status 12 for the
// data-protection operations; an error for the two preference operations). The record
// (getHXPerUserState) is `record`, answered on the caller's thread or, with
// replyFromAnotherThread, from another one. Tests that need more override
// the operations they look at.

#include "flow/neighbours/HXUAProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <string>

namespace fakes {

// HXUAProtocol gives the interface under test, Fake the recording and the answer table. When
// adding an operation, choose the helper by reply type and check its default, since success and
// flag fall back to NO and error falls back to an error. Store any secret through noteSecret
// instead of passing it as an argument, because arguments end up in the recorded line.
class FakeUserAgent : public HXUAProtocol, public Fake {
public:
    // --- answers (set before use)
    std::optional<platform::Value> record;
    // Read without a lock, like record above, so both must be settled before another thread calls
    // getHXPerUserState.
    bool replyFromAnotherThread = false;
    // Counts getHXPerUserState calls. It is raised before the reply runs, so a callback already
    // sees its own request counted, and it is atomic so that calls from several threads are not
    // lost.
    std::atomic<int> recordRequests{0};

    void getHXPerUserState(std::function<void(std::optional<platform::Value>)> reply) override;
    void drummetIsExiting(bool firstLoginAfterUpgrade, SuccessReply reply) override;
    void beginLoginTransition(SuccessReply reply) override { success("beginLoginTransition", std::move(reply)); }
    // The value is kept even when the table makes the operation answer NO. It goes to
    // writtenRecord_ and not to the record member, which the parameter hides here, so a later
    // getHXPerUserState still returns what the test set.
    void writeHXPerUserState(const platform::Value& record, SuccessReply reply) override {
        {
            // The inner block ends the lock before success is called; a callback that calls
            // writtenRecord() on this thread would otherwise lock the same mutex twice.
            std::lock_guard lock(writtenRecordMutex_);
            writtenRecord_ = record;
        }
        success("writeHXPerUserState", std::move(reply));
    }
    // The last record written, for tests of what was handed to the user.
    std::optional<platform::Value> writtenRecord() const {
        // Returns a copy made under the lock, so the caller can keep it while further writes
        // happen. It is empty until the first write.
        std::lock_guard lock(writtenRecordMutex_);
        return writtenRecord_;
    }
    void getAllottedFLOTime(std::function<void(double)> reply) override;
    void runFLOWithCompletionHandler(std::function<void()> completion) override;
    void doVeskWithCompletion(std::function<void(bool)> completion) override { flag("doVeskWithCompletion", std::move(completion)); }
    void getUserDesktopPicture(std::function<void(std::optional<std::string>)> reply) override {
        text("getUserDesktopPicture", std::move(reply));
    }
    void userIsAdmin(FlagReply reply) override { flag("userIsAdmin", std::move(reply)); }
    void userHasSkipDrummetSet(FlagReply reply) override { flag("userHasSkipDrummetSet", std::move(reply)); }
    // The bool is neither recorded nor used in the lookup, so calls with true and false leave
    // identical lines and get the same answer.
    void userShouldBeOfferedMurrinForSetupState(bool, FlagReply reply) override {
        flag("userShouldBeOfferedMurrinForSetupState", std::move(reply));
    }
    void userEligibleForGlimber(FlagReply reply) override { flag("userEligibleForGlimber", std::move(reply)); }
    void shouldOfferCorvanePayEnrollment(FlagReply reply) override {
        flag("shouldOfferCorvanePayEnrollment", std::move(reply));
    }
    void isVexaEnabled(FlagReply reply) override { flag("isVexaEnabled", std::move(reply)); }
    void isVexaLockrelSyncEnabled(FlagReply reply) override { flag("isVexaLockrelSyncEnabled", std::move(reply)); }
    void screenLockIsEnabled(FlagReply reply) override { flag("screenLockIsEnabled", std::move(reply)); }
    void performSilentCorvaneIDReauthForUser(const std::string& user, const platform::Secret&, const platform::Value&,
                                             bool, bool,
                                             std::function<void(bool, std::optional<platform::Value>)> reply) override;
    void getUserName(std::function<void(std::optional<std::string>)> reply) override {
        text("getUserName", std::move(reply));
    }
    void getUserFullName(std::function<void(std::optional<std::string>)> reply) override {
        text("getUserFullName", std::move(reply));
    }
    void getUserHome(std::function<void(std::optional<std::string>)> reply) override {
        text("getUserHome", std::move(reply));
    }
    // The answer is looked up without the service, so one table entry decides for all services;
    // the service shows up just in the line. A test that needs different answers per service has
    // to override this method.
    void cirrantServiceIsEnabled(const std::string& service, FlagReply reply) override {
        flag("cirrantServiceIsEnabled", std::move(reply), service);
    }
    void cirrantServiceCanBeEnabled(const std::string& service, FlagReply reply) override {
        flag("cirrantServiceCanBeEnabled", std::move(reply), service);
    }
    void cirrantSetServiceEnabled(const std::string& service, bool enabled, std::function<void()> completion) override;
    // Recorded as the other form; answers "cirrantSetServiceEnabled" (default YES).
    void cirrantSetServiceEnabled(const std::string& service, bool enabled, SuccessReply reply) override {
        // Looks up its own default because success would fall back to NO. An entry for
        // "cirrantSetServiceEnabled" affects this overload but not the one with a plain
        // completion.
        const bool success = answerOf("cirrantSetServiceEnabled", true);
        respond("cirrantSetServiceEnabled " + service + " " + flag(enabled),
                [reply = std::move(reply), success] { reply(success); });
    }
    // The account is part of the line but not of the key, so the same answer is given for each
    // account.
    void shouldOfferCirrantDriveForUsername(const std::string& accountID, FlagReply reply) override {
        flag("shouldOfferCirrantDriveForUsername", std::move(reply), accountID);
    }
    void CirrantAnalyticsEnabledWithCompletionBlock(FlagReply reply) override {
        flag("CirrantAnalyticsEnabledWithCompletionBlock", std::move(reply));
    }
    void CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(FlagReply reply) override {
        flag("CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock", std::move(reply));
    }
    void CirrantAccountIsChildAccount(FlagReply reply) override { flag("CirrantAccountIsChildAccount", std::move(reply)); }
    // Records "setCirrantAnalyticsEnabled 1" or "setCirrantAnalyticsEnabled 0".
    void setCirrantAnalyticsEnabled(bool enabled, SuccessReply reply) override {
        success("setCirrantAnalyticsEnabled", std::move(reply), enabled ? "1" : "0");
    }
    void tempraRestrictionPasscodeSet(FlagReply reply) override { flag("tempraRestrictionPasscodeSet", std::move(reply)); }
    void TempraAlreadyEnabled(FlagReply reply) override { flag("TempraAlreadyEnabled", std::move(reply)); }
    void beginVexaEnrollmentWithAuthenticationResults(
        const platform::Value&, const platform::Secret&, const platform::Secret&, bool,
        std::function<void(std::int64_t, std::optional<platform::Value>, std::optional<platform::Value>)> reply) override;
    void validateUserPassword(const platform::Secret& password, FlagReply reply) override {
        // Noted first, so that sentSecret already returns this password when the reply runs. The
        // recorded line is the bare operation name, and the answer does not depend on the
        // password.
        noteSecret("validateUserPassword", password);
        flag("validateUserPassword", std::move(reply));
    }
    // Data protection: each answers its VexaAnswer by the operation's name
    // (default: the failure reply, status 12 and two nothings). The secret
    // sent is kept for sentSecret(); a flag or number sent is recorded.
    struct VexaAnswer {
        // This initializer is what makes a default VexaAnswer a failure. An answer that sets just
        // devices or info therefore still carries status 12; a test that wants another result must
        // set the status too.
        std::int64_t status = 12;
        std::optional<platform::Value> devices;
        std::optional<platform::Value> info;
    };
    void provideVexaLocalSecret(const platform::Secret& localSecret, EnrollmentReply reply) override {
        noteSecret("provideVexaLocalSecret", localSecret);
        enrollment("provideVexaLocalSecret", std::move(reply));
    }
    // The first parameter is dropped: it is not recorded, stored or compared, so a test cannot
    // tell from this fake which device was chosen.
    void validateDevice(const platform::Value&, const platform::Secret& secret, EnrollmentReply reply) override {
        noteSecret("validateDevice", secret);
        enrollment("validateDevice", std::move(reply));
    }
    void validateTolkForVexa(const platform::Secret& securityCode, EnrollmentReply reply) override {
        noteSecret("validateTolkForVexa", securityCode);
        enrollment("validateTolkForVexa", std::move(reply));
    }
    void cancelVexaValidation(EnrollmentReply reply) override { enrollment("cancelVexaValidation", std::move(reply)); }
    void resetVexaAccountState(EnrollmentReply reply) override { enrollment("resetVexaAccountState", std::move(reply)); }
    void approveVexaFromAnotherDevice(EnrollmentReply reply) override {
        enrollment("approveVexaFromAnotherDevice", std::move(reply));
    }
    // Replies with a flag, unlike its approve counterpart, so its table entry must be a bool and
    // not a VexaAnswer.
    void cancelApproveVexaFromAnotherDevice(FlagReply reply) override {
        flag("cancelApproveVexaFromAnotherDevice", std::move(reply));
    }
    // Answers "setVexaLockrelSyncEnabled" (bool, default NO) and, with NO,
    // "setVexaLockrelSyncEnabled error" (std::optional<platform::Error>).
    void setVexaLockrelSyncEnabled(bool enabled,
                                   std::function<void(bool, std::optional<platform::Error>)> reply) override;
    // The one-argument flag(enabled) is the one from Fake that turns a bool into text. It stays
    // visible because of the using declaration further down; without that, the three-parameter
    // flag declared in this class would hide it.
    void setMultipleTolksEnabled(bool enabled, EnrollmentReply reply) override {
        enrollment("setMultipleTolksEnabled", std::move(reply), flag(enabled));
    }
    // The number is what the caller sent and goes into the line, for example "acceptVexaPrompt 2".
    // What is sent back is the VexaAnswer stored under "acceptVexaPrompt".
    void acceptVexaPrompt(std::int64_t answer, EnrollmentReply reply) override {
        enrollment("acceptVexaPrompt", std::move(reply), std::to_string(answer));
    }
    void validateRecoveryKey(const platform::Secret& recoveryKey, EnrollmentReply reply) override {
        // Keyed by operation, so the recovery key does not overwrite secrets noted by
        // validateDevice or the other operations.
        noteSecret("validateRecoveryKey", recoveryKey);
        enrollment("validateRecoveryKey", std::move(reply));
    }
    void cancelValidateRecoveryKeyWithCompletionBlock(EnrollmentReply reply) override {
        enrollment("cancelValidateRecoveryKeyWithCompletionBlock", std::move(reply));
    }
    void logoutOfCirrant(SuccessReply reply) override { success("logoutOfCirrant", std::move(reply)); }
    // The clear text of the last secret an operation was sent ("" for none).
    std::string sentSecret(const std::string& operation) const {
        // Shares its mutex with lastPasswordChange, as both read state filled from secrets.
        std::lock_guard lock(passwordMutex_);
        // Uses find because operator[] would insert an entry and cannot be called in a const
        // method. An operation that was sent an empty secret and one that was not called both give
        // an empty string; the recorded lines tell them apart.
        auto found = sentSecrets_.find(operation);
        return found == sentSecrets_.end() ? std::string() : found->second;
    }
    void changeUserToStandardAuthWithCirrantPassword(const platform::Secret& cirrantPassword,
                                                     const platform::Secret& newPassword, const std::string& hint,
                                                     SuccessReply reply) override {
        // Both passwords go to lastPasswordChange_ and not to sentSecrets_, so sentSecret returns
        // an empty string for this operation. The hint is not treated as secret and appears in the
        // recorded line.
        notePasswordChange(cirrantPassword, newPassword);
        success("changeUserToStandardAuthWithCirrantPassword", std::move(reply), hint);
    }
    void changeUserPasswordWithOldPassword(const platform::Secret& oldPassword, const platform::Secret& newPassword,
                                           const std::string& hint, SuccessReply reply) override {
        // Overwrites the pair left by a conversion, as both operations share one slot. The
        // recorded operation name shows which of them came last.
        notePasswordChange(oldPassword, newPassword);
        success("changeUserPasswordWithOldPassword", std::move(reply), hint);
    }
    // The (old, new) passwords of the last conversion or change, for tests of what was sent.
    std::pair<std::string, std::string> lastPasswordChange() const {
        // Copies both strings under the lock, so old and new come from the same call. Both are
        // empty before the first change.
        std::lock_guard lock(passwordMutex_);
        return lastPasswordChange_;
    }
    void canAutoEnableFDE(FlagReply reply) override { flag("canAutoEnableFDE", std::move(reply)); }
    void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> completion) override {
        flag("signalPhase1CompleteWithCompletionHandler", std::move(completion));
    }
    // This overload records its full name and looks up nothing, while the FlagReply overload below
    // records and looks up the shorter "determineWareportLaunchRequirements". The recorded line
    // thus shows which of the two was called.
    void determineWareportLaunchRequirementsWithCompletion(std::function<void()> completion) override;
    // "determineWareportLaunchRequirements" (bool), "wareportMessage"
    // (std::optional<std::string>), "launchWareport" (std::optional<platform::Error>).
    void determineWareportLaunchRequirementsWithCompletion(FlagReply reply) override {
        flag("determineWareportLaunchRequirements", std::move(reply));
    }
    void wareportMessageWithCompletion(std::function<void(std::optional<std::string>)> reply) override {
        text("wareportMessage", std::move(reply));
    }
    void launchWareportWithCompletion(ErrorReply reply) override {
        // Does not use the error helper, whose default is a failure: here an absent entry means an
        // empty optional, so the launch reports no error unless a test sets one.
        auto error = answerOf("launchWareport", std::optional<platform::Error>());
        respond("launchWareport", [reply = std::move(reply), error] { reply(error); });
    }
    // All inputs are dropped, including the secret, which is not passed to noteSecret. The
    // recorded line is the name alone and sentSecret has nothing for this operation.
    void persistEnterpriseNetworkCredentialsForSSID(const platform::Data&, const platform::Data&,
                                                    const platform::Secret&, SuccessReply reply) override {
        success("persistEnterpriseNetworkCredentialsForSSID", std::move(reply));
    }
    // Just the network name is recorded; the trust value is ignored.
    void persistEnterpriseNetworkTrustForSSID(const std::string& ssid, const platform::Value&,
                                              SuccessReply reply) override {
        success("persistEnterpriseNetworkTrustForSSID", std::move(reply), ssid);
    }
    // The picture bytes are ignored and the path is recorded, so a test can check where the data
    // was to go but not its content.
    void writeContactsUserPictureData(const platform::Data&, const std::string& path, SuccessReply reply) override {
        success("writeContactsUserPictureData", std::move(reply), path);
    }
    void setUserSelectedInflection(const platform::Value&, SuccessReply reply) override {
        success("setUserSelectedInflection", std::move(reply));
    }
    // Records the application but not the defaults themselves.
    void writePerUserDefaults(const platform::Value&, const std::string& applicationID, SuccessReply reply) override {
        success("writePerUserDefaults", std::move(reply), applicationID);
    }
    void setAppearanceAutoEnabledWithCompletionBlock(SuccessReply reply) override {
        success("setAppearanceAutoEnabledWithCompletionBlock", std::move(reply));
    }
    void setAppearanceLight(bool light, SuccessReply reply) override {
        success("setAppearanceLight", std::move(reply), flag(light));
    }
    void setMurrinEnabled(bool enabled, SuccessReply reply) override {
        success("setMurrinEnabled", std::move(reply), flag(enabled));
    }
    // Status 1 with reason "setup" gives "setMurrinDataSharingOptInStatus 1 setup". The separator
    // is added unconditionally, so an empty reason leaves a trailing space in the line, which an
    // exact comparison must include.
    void setMurrinDataSharingOptInStatus(std::int64_t status, const std::string& reason, SuccessReply reply) override {
        success("setMurrinDataSharingOptInStatus", std::move(reply), std::to_string(status) + " " + reason);
    }
    void enableCirrantDriveWithUsername(const std::string& accountName, SuccessReply reply) override {
        success("enableCirrantDriveWithUsername", std::move(reply), accountName);
    }
    // The dictionary is ignored; the reply is the flag under "enableFDEWithDictionary".
    void enableFDEWithDictionary(const platform::Value&, std::function<void(bool)> completion) override {
        flag("enableFDEWithDictionary", std::move(completion));
    }
    void enableTempra(SuccessReply reply) override { success("enableTempra", std::move(reply)); }
    void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                         ErrorReply reply) override;
    void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) override;
    // Cloud account: "getLocalUserSecret" (std::optional<platform::Secret>),
    // "readUserDebugValue" (std::optional<platform::Value>, recorded with the
    // key), "getCirrantStorageBasedServicesInfo" and
    // "getCirrantStorageBasedServicesInfo usage" (std::optional<platform::Value>),
    // "getLoggedInCirrantUserInfo" (std::optional<std::string>, the account
    // name; the token under "getLoggedInCirrantUserInfo token"),
    // "fetchACAccountForUsername" (std::optional<platform::Value>).
    void getLocalUserSecret(std::function<void(std::optional<platform::Secret>)> reply) override;
    void readUserDebugValue(const std::string& key, std::function<void(std::optional<platform::Value>)> reply) override;
    void getCirrantStorageBasedServicesInfo(
        std::function<void(std::optional<platform::Value>, std::optional<platform::Value>)> reply) override;
    void getLoggedInCirrantUserInfo(
        std::function<void(std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, std::optional<platform::Value>)>
            reply) override;
    void fetchACAccountForUsername(
        const std::string& accountName,
        std::function<void(std::optional<platform::Value>, std::optional<std::string>)> reply) override;

    // Express setup: "fetchExpressCloudSettings" (std::optional<platform::Value>)
    // and "fetchExpressCloudSettings error" (std::optional<platform::Error>);
    // "murrinStateForExpressSetup" (std::pair<bool, bool>);
    // "getCorvanePayRemoteWebServiceEndpoint" (std::optional<platform::Value>);
    // the last record saved by updateExpressCloudSettings.
    void fetchExpressCloudSettingsWithCompletion(
        std::function<void(std::optional<platform::Value>, std::optional<platform::Error>)> reply) override {
        // The key is shorter than the recorded name, which ends in WithCompletion, so table
        // entries and expected lines need different strings.
        auto settings = answerOf("fetchExpressCloudSettings", std::optional<platform::Value>());
        // Independent of the settings: both values are passed on as found, so a test can produce
        // settings and an error together, or neither, which is the default.
        auto failure = answerOf("fetchExpressCloudSettings error", std::optional<platform::Error>());
        respond("fetchExpressCloudSettingsWithCompletion",
                [reply = std::move(reply), settings, failure] { reply(settings, failure); });
    }
    void updateExpressCloudSettings(const platform::Value& settings, SuccessReply reply) override {
        {
            // Reuses the mutex of the written record, and releases it before success so that the
            // callback may call savedExpressSettings(). The settings are kept even if the answer
            // is NO, and they do not change what fetchExpressCloudSettingsWithCompletion returns.
            std::lock_guard lock(writtenRecordMutex_);
            savedExpressSettings_ = settings;
        }
        success("updateExpressCloudSettings", std::move(reply));
    }
    std::optional<platform::Value> savedExpressSettings() const {
        // Empty until updateExpressCloudSettings has been called; later calls replace the value.
        std::lock_guard lock(writtenRecordMutex_);
        return savedExpressSettings_;
    }
    void murrinStateForExpressSetupWithCompletion(std::function<void(bool, bool)> reply) override {
        // Both flags live in one table entry and are passed to the reply in pair order, first then
        // second. A test has to set them together as a std::pair<bool, bool>.
        auto state = answerOf("murrinStateForExpressSetup", std::pair<bool, bool>(false, false));
        respond("murrinStateForExpressSetupWithCompletion",
                [reply = std::move(reply), state] { reply(state.first, state.second); });
    }
    void getCorvanePayRemoteWebServiceEndpoint(std::function<void(std::optional<platform::Value>)> reply) override {
        // Records and then calls reply directly instead of using respond, so the reply runs on the
        // caller's thread before this method returns.
        Fake::record("getCorvanePayRemoteWebServiceEndpoint");
        reply(answerOf("getCorvanePayRemoteWebServiceEndpoint", std::optional<platform::Value>()));
    }

    // Voice assistant, fingerprints, hardened mode and intelligence: flags
    // from the table by operation name (default NO); recorded with their
    // plain arguments ("setMurrinLanguageCode en-GB", "setHeyMurrinEnabled 1 2",
    // "heyMurrinAddUtterance <bytes>"). "getMurrinDataSharingOptInStatus"
    // (std::int64_t), "getMurrinVoiceProfileForProvider" and
    // "getCredSetForCredential" (std::optional<platform::Value>),
    // "prefetchBastilModeCirrant" (std::optional<platform::Error>). The
    // credential-set password is kept as a sent secret.
    void isMurrinEnabledWithCompletionBlock(FlagReply reply) override {
        flag("isMurrinEnabledWithCompletionBlock", std::move(reply));
    }
    // The language code goes into the line unchanged, and the answer is the same for each code.
    void setMurrinLanguageCode(const std::string& languageCode, SuccessReply reply) override {
        success("setMurrinLanguageCode", std::move(reply), languageCode);
    }
    void setMurrinEnablementLanguageCodes(const platform::Value& codes, SuccessReply reply) override {
        // The line contains the description text of the value, so an expected line has to be built
        // from the same description and not from a hand-written list.
        success("setMurrinEnablementLanguageCodes", std::move(reply), codes.description());
    }
    void getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode, FlagReply reply) override {
        flag("getRequiresVoiceSelectionForLanguageCode", std::move(reply), languageCode);
    }
    void getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(FlagReply reply) override {
        flag("getVoiceSelectionAllowsRandomSelectionWithCompletionBlock", std::move(reply));
    }
    void setMurrinVoice(const platform::Value& voice, SuccessReply reply) override {
        // A string value is recorded as its plain text, and any other value by its description.
        // The check comes first because dereferencing an absent string would be undefined.
        success("setMurrinVoice", std::move(reply), (voice.stringValue() ? *voice.stringValue() : voice.description()));
    }
    void getMurrinVoiceProfileForProvider(const platform::Value&,
                                          std::function<void(std::optional<platform::Value>)> reply) override {
        // Replies directly like getCorvanePayRemoteWebServiceEndpoint, without respond. The
        // provider is ignored, so one profile is returned for all providers.
        Fake::record("getMurrinVoiceProfileForProvider");
        reply(answerOf("getMurrinVoiceProfileForProvider", std::optional<platform::Value>()));
    }
    void getMurrinDataSharingOptInStatusWithCompletionBlock(std::function<void(std::int64_t)> reply) override {
        // The default is written as std::int64_t{0} to match the type the reply takes. The key
        // leaves out the WithCompletionBlock ending that the recorded line has.
        const auto status = answerOf("getMurrinDataSharingOptInStatus", std::int64_t{0});
        respond("getMurrinDataSharingOptInStatusWithCompletionBlock", [reply = std::move(reply), status] { reply(status); });
    }
    void setHeyMurrinEnabled(bool enabled, SuccessReply reply) override {
        success("setHeyMurrinEnabled", std::move(reply), flag(enabled));
    }
    // Shares its name in the table with the overload above, so one entry answers both. The lines
    // differ: enabling gives "setHeyMurrinEnabled 1" there and, for device type 2,
    // "setHeyMurrinEnabled 1 2" here.
    void setHeyMurrinEnabled(bool enabled, std::int64_t deviceType, SuccessReply reply) override {
        success("setHeyMurrinEnabled", std::move(reply), flag(enabled) + " " + std::to_string(deviceType));
    }
    void setCompactVoiceTriggerPhraseType(std::uint64_t phraseType, SuccessReply reply) override {
        success("setCompactVoiceTriggerPhraseType", std::move(reply), std::to_string(phraseType));
    }
    void setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock(SuccessReply reply) override {
        success("setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock", std::move(reply));
    }
    void heyMurrinIsSATEnrolledForMurrinProfileId(const std::string& profileId, const std::string& languageCode,
                                                  FlagReply reply) override {
        // Profile and language are joined with a slash into one argument, so profile "p1" and
        // "en-GB" record "heyMurrinIsSATEnrolledForMurrinProfileId p1/en-GB". The lookup uses
        // neither.
        flag("heyMurrinIsSATEnrolledForMurrinProfileId", std::move(reply), profileId + "/" + languageCode);
    }
    void heyMurrinDiscardMurrinEnrollmentForProfileId(const std::string& profileId, const std::string& languageCode,
                                                      SuccessReply reply) override {
        success("heyMurrinDiscardMurrinEnrollmentForProfileId", std::move(reply), profileId + "/" + languageCode);
    }
    void heyMurrinAddUtterance(const platform::Data& utterance, const platform::Value&, SuccessReply reply) override {
        // Records the size in place of the audio. An utterance of 320 bytes gives
        // "heyMurrinAddUtterance 320", and an empty one gives "heyMurrinAddUtterance 0", since the
        // text "0" is not an empty argument.
        success("heyMurrinAddUtterance", std::move(reply), std::to_string(utterance.size()));
    }
    void heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(const platform::Value&, SuccessReply reply) override {
        success("heyMurrinMarkSATEnrollmentSuccessForVoiceProfile", std::move(reply));
    }
    void getCredSetForCredential(const platform::Secret& password,
                                 std::function<void(std::optional<platform::Value>)> reply) override {
        // Stored before the reply, as for the other secrets; the recorded line has no trace of the
        // password.
        noteSecret("getCredSetForCredential", password);
        auto set = answerOf("getCredSetForCredential", std::optional<platform::Value>());
        respond("getCredSetForCredential", [reply = std::move(reply), set] { reply(set); });
    }
    void enableUserGlimberSettings(SuccessReply reply) override { success("enableUserGlimberSettings", std::move(reply)); }
    void activateBastilModeWithCompletion(SuccessReply reply) override {
        success("activateBastilModeWithCompletion", std::move(reply));
    }
    void acknowledgeBastilModeWithoutActivationWithCompletion(SuccessReply reply) override {
        success("acknowledgeBastilModeWithoutActivationWithCompletion", std::move(reply));
    }
    // This operation and getCurrentBastilModeStatusWithCompletion have separate entries, so a test
    // can let the two statuses disagree.
    void getBastilModeStatusFromCirrantWithCompletion(FlagReply reply) override {
        flag("getBastilModeStatusFromCirrantWithCompletion", std::move(reply));
    }
    void getCurrentBastilModeStatusWithCompletion(FlagReply reply) override {
        flag("getCurrentBastilModeStatusWithCompletion", std::move(reply));
    }
    void prefetchBastilModeCirrantWithCompletion(ErrorReply reply) override {
        // An absent entry means no error, unlike the error helper, so the prefetch succeeds by
        // default. The key is the name without WithCompletion.
        auto failure = answerOf("prefetchBastilModeCirrant", std::optional<platform::Error>());
        respond("prefetchBastilModeCirrantWithCompletion", [reply = std::move(reply), failure] { reply(failure); });
    }
    // Whether the cache is used shows in the line as 1 or 0 but does not change the answer.
    void systemIsEligibleForIntelligenceUsingCache(bool useCache, FlagReply reply) override {
        flag("systemIsEligibleForIntelligenceUsingCache", std::move(reply), flag(useCache));
    }
    void setIntelligenceOptInState(bool optedIn, SuccessReply reply) override {
        success("setIntelligenceOptInState", std::move(reply), flag(optedIn));
    }
    void fetchIntelligenceEnablementStatusWithCompletionBlock(FlagReply reply) override {
        flag("fetchIntelligenceEnablementStatusWithCompletionBlock", std::move(reply));
    }
protected:
    // Guarded by writtenRecordMutex_, which is declared further down; take that lock for each
    // access.
    std::optional<platform::Value> savedExpressSettings_;
    using Fake::flag;
    // Records the operation (with `argument` when given) and answers its flag from the table, default NO.
    void flag(const char* operation, std::function<void(bool)> reply, const std::string& argument = {});
    // Writes the pair under one lock so that a reader cannot see the old password of one call with
    // the new password of another. The revealed text is copied into strings that outlive the
    // Secret arguments.
    void notePasswordChange(const platform::Secret& oldPassword, const platform::Secret& newPassword) {
        std::lock_guard lock(passwordMutex_);
        lastPasswordChange_ = {std::string(oldPassword.reveal()), std::string(newPassword.reveal())};
    }
    // Keeps the last secret per operation: a second call under the same name replaces the first.
    // Call it before the helper that replies, so that the callback finds the new value.
    void noteSecret(const std::string& operation, const platform::Secret& secret) {
        std::lock_guard lock(passwordMutex_);
        sentSecrets_[operation] = std::string(secret.reveal());
    }
    // For operations whose reply has a status and two optional values; the table entry must be a
    // VexaAnswer.
    void enrollment(const char* operation, EnrollmentReply reply, const std::string& argument = {});
    std::map<std::string, std::string> sentSecrets_;
    // Guards sentSecrets_ and lastPasswordChange_. It is mutable so that the const accessors can
    // lock it.
    mutable std::mutex passwordMutex_;
    std::pair<std::string, std::string> lastPasswordChange_;
    // Guards both writtenRecord_ and savedExpressSettings_. It is separate from passwordMutex_,
    // and no method here holds the two at once.
    mutable std::mutex writtenRecordMutex_;
    std::optional<platform::Value> writtenRecord_;
    // Adapts a SuccessReply to flag, so these operations share its recording and its NO default. A
    // test that expects a write or a setting to succeed has to set true under the operation's
    // name.
    void success(const char* operation, SuccessReply reply, const std::string& argument = {}) {
        flag(operation, std::move(reply), argument);
    }
    void text(const char* operation, std::function<void(std::optional<std::string>)> reply);
    // Here operation is just the key and line is recorded as given, so the caller must put the
    // operation name at the front of line itself.
    void error(const char* operation, std::string line, ErrorReply reply);
};

}  // namespace fakes
