/*
 * Builds a list of agent calls that a test can walk in a loop instead of spelling out one test per
 * method. A caller hands a row a connection and a recorder; the row's lambda asks the recorder for
 * a reply block of the right types and passes it, with fixed sample arguments, to the matching
 * client method. What the recorder then holds as text can be compared with the row's expected
 * failure text. The rows keep no connection or recorder of their own, so the same list can be used
 * against several connections.
 */
#pragma once
// One row per operation of the per-user agent: how a test calls the client's
// forwarding method, and what its reply gets when the call cannot be
// delivered or answered.

#include "ReplyRecorder.h"

#include "daemons/HXUTConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace daemons_testing {

// Ties together three things that must be changed together: the selector's spelling, the types of
// the reply block, and the text expected on failure. If a method's reply gains a value, the type
// list in the lambda and the failure text both need one more item. For example, a reply of a bool
// and an optional dictionary is requested as block<bool, Obj>() and fails as "NO, nil".
struct AgentOperationRow {
    // Full selector with its colons, one for each argument including the reply block. The spelling
    // matters beyond display: scripted replies under "Replies" in the agent's answers are keyed by
    // the same strings, such as "isMurrinEnabledWithCompletionBlock:". It also tells overloads
    // apart, as with the two setHeyMurrinEnabled rows, where only one has the withDeviceType:
    // part.
    std::string selector;
    // Makes one call with the sample arguments. Both the connection and the recorder come in by
    // reference, so the caller owns them and decides how long they live; the reply may reach the
    // recorder after this function has returned, so returning from it does not mean that an answer
    // is there.
    std::function<void(HXUTConnection&, ReplyRecorder&)> call;
    // Text of the whole failure reply, its values in the order of the block's type list and joined
    // by a comma and a space. A bool falls back to NO, an optional to nil, a double to 0.000000
    // and a lone integer to 0. An error that is the only value arrives as "delivery error", but an
    // error that follows another value stays nil: setVexaLockrelSyncEnabled expects "NO, nil". The
    // replies of a status and two objects have their own text, held in the local status below.
    std::string failureReply;
};

// Builds a fresh vector on every call, so a caller may change or filter its copy without touching
// another test's. The function is inline because it is defined in a header that several test
// sources may include. The short aliases below exist for the rows alone: they keep the reply types
// readable inside each lambda, and Str, Obj and Err are all optionals, which is why their empty
// form reads nil.
inline std::vector<AgentOperationRow> agentOperationRows() {
    using platform::Data;
    using platform::Error;
    using platform::Secret;
    using platform::Value;
    using R = ReplyRecorder;
    using C = HXUTConnection;
    using Str = std::optional<std::string>;
    using Obj = std::optional<Value>;
    using Err = std::optional<Error>;
    using I64 = std::int64_t;
    // Sample secret for the rows that need one. Those lambdas capture with [=] and so hold their
    // own copy; a reference capture would dangle, because this local is gone once the vector has
    // been returned. Rows that take both an old and a new password, or a local secret and an
    // account password, pass this same value twice.
    const Secret password("correct horse");
    // Sample bytes for every argument of type Data: pictures, a voice utterance, and the network
    // name and user name of the enterprise credentials. They are captured by copy for the same
    // lifetime reason as the password.
    const Data bytes = {1, 2, 3};
    // Shared failure text of the rows whose reply is block<I64, Obj, Obj>(): an integer status of
    // 12 and two empty objects. Unlike the lone integer reply of
    // getMurrinDataSharingOptInStatusWithCompletionBlock, which falls back to 0, these replies
    // carry a nonzero status on failure, so a caller can tell it from a plain zero. The string is
    // copied into each row and is not used inside the lambdas.
    const std::string status = "12, nil, nil";
    // To add an operation, write its selector in full, call the client with harmless sample
    // values, and list the reply types in the order of the method's completion. Use [=] when the
    // lambda needs password or bytes, and [] when its arguments are literals. The list is copied
    // into the vector, so whatever a lambda captures has to be copyable. A selector too long for
    // one line is split into neighbouring literals, which the compiler joins without a space, so
    // the colon at the break must be kept.
    return {
        {"getUserHome:", [](C& c, R& r) { c.getUserHome(r.block<Str>()); }, "nil"},
        {"getUserName:", [](C& c, R& r) { c.getUserName(r.block<Str>()); }, "nil"},
        {"getUserFullName:", [](C& c, R& r) { c.getUserFullName(r.block<Str>()); }, "nil"},
        {"getUserDesktopPicture:", [](C& c, R& r) { c.getUserDesktopPicture(r.block<Str>()); }, "nil"},
        {"setUserPicture:withCompletionBlock:", [=](C& c, R& r) { c.setUserPicture(bytes, r.block<bool>()); }, "NO"},
        {"writeContactsUserPictureData:toPath:withCompletionBlock:",
         [=](C& c, R& r) { c.writeContactsUserPictureData(bytes, "/tmp/Picture.heic", r.block<bool>()); }, "NO"},
        {"setAppearanceAutoEnabledWithCompletionBlock:",
         [](C& c, R& r) { c.setAppearanceAutoEnabledWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"setAppearanceLight:withCompletionBlock:", [](C& c, R& r) { c.setAppearanceLight(true, r.block<bool>()); },
         "NO"},
        {"getUserAppearanceIsLight:", [](C& c, R& r) { c.getUserAppearanceIsLight(r.block<bool>()); }, "NO"},
        {"userIsAdmin:", [](C& c, R& r) { c.userIsAdmin(r.block<bool>()); }, "NO"},
        {"userHasSkipDrummetSet:", [](C& c, R& r) { c.userHasSkipDrummetSet(r.block<bool>()); }, "NO"},
        {"validateUserPassword:withCompletionBlock:",
         [=](C& c, R& r) { c.validateUserPassword(password, r.block<bool>()); }, "NO"},
        {"changeUserToStandardAuthWithCirrantPassword:newPassword:hint:completionBlock:",
         [=](C& c, R& r) { c.changeUserToStandardAuthWithCirrantPassword(password, password, "", r.block<bool>()); },
         "NO"},
        {"changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:",
         [=](C& c, R& r) { c.changeUserPasswordWithOldPassword(password, password, "hint", r.block<bool>()); }, "NO"},
        {"beginLoginTransition:", [](C& c, R& r) { c.beginLoginTransition(r.block<bool>()); }, "NO"},
        {"getLocalUserSecret:", [](C& c, R& r) { c.getLocalUserSecret(r.block<std::optional<Secret>>()); }, "nil"},
        {"queueOSUpdateForTonightInstall:withCompletionHandler:",
         [](C& c, R& r) { c.queueOSUpdateForTonightInstall("update-1", r.block<Err>()); }, "delivery error"},
        {"readUserBooleanDefault:fromApplicationID:withCompletionHandler:",
         [](C& c, R& r) { c.readUserBooleanDefault("Key", "corvane.loginwindow", r.block<bool>()); }, "NO"},
        {"writeUserBooleanDefaultForValue:withKey:toApplicationID:withCompletionHandler:",
         [](C& c, R& r) {
             // The arguments follow the selector: value, key, then application. The reply is a
             // lone error, so a failed write says so with "delivery error". The read in the row
             // before it can only answer NO, which looks the same as a default that is really
             // false.
             c.writeUserBooleanDefaultForValue(true, "MiniDrummetLaunch", "corvane.loginwindow", r.block<Err>());
         },
         "delivery error"},
        {"clearUserDefault:forApplicationID:withCompletionHandler:",
         [](C& c, R& r) { c.clearUserDefault("MiniDrummetLaunchCount", "corvane.loginwindow", r.block<Err>()); },
         "delivery error"},
        {"writePerUserDefaults:toApplicationID:withCompletionHandler:",
         [](C& c, R& r) {
             // Although this is also a write of defaults, its reply is a bool and not an error, so
             // the expected failure is NO and carries no reason. The dictionary has one entry,
             // where most rows with a dictionary argument pass an empty one.
             c.writePerUserDefaults(Value::dictionary({{"k", 1}}), "corvane.universalaccess", r.block<bool>());
         },
         "NO"},
        {"getHXPerUserState:", [](C& c, R& r) { c.getHXPerUserState(r.block<Obj>()); }, "nil"},
        {"writeHXPerUserState:withCompletionHandler:",
         [](C& c, R& r) { c.writeHXPerUserState(Value::dictionary(), r.block<bool>()); }, "NO"},
        {"readUserDebugValue:withCompletionHandler:",
         [](C& c, R& r) { c.readUserDebugValue("WaitForStorageCalculations", r.block<Obj>()); }, "nil"},
        {"setUserLocalePreferencesFromArchive:withCompletionHandler:",
         [](C& c, R& r) { c.setUserLocalePreferencesFromArchive(Value::dictionary(), r.block<bool>()); }, "NO"},
        {"getHXResumeSettings:", [](C& c, R& r) { c.getHXResumeSettings(r.block<Obj>()); }, "nil"},
        {"writeHXResumeSettings:withCompletionHandler:",
         [](C& c, R& r) { c.writeHXResumeSettings(Value::dictionary(), r.block<bool>()); }, "NO"},
        {"getCirrantDelegateRequestDictionary:",
         [](C& c, R& r) { c.getCirrantDelegateRequestDictionary(r.block<Obj>()); }, "nil"},
        {"getEstimatedBackgroundRunningTime:",
         [](C& c, R& r) { c.getEstimatedBackgroundRunningTime(r.block<double>()); }, "0.000000"},
        {"getEstimatedForegroundRunningTime:",
         [](C& c, R& r) { c.getEstimatedForegroundRunningTime(r.block<double>()); }, "0.000000"},
        {"shouldOfferCirrantSecurityForUsername:withCompletionHandler:",
         [](C& c, R& r) { c.shouldOfferCirrantSecurityForUsername("ada@example.com", r.block<bool>()); }, "NO"},
        {"shouldOfferCirrantDriveForUsername:withCompletionHandler:",
         [](C& c, R& r) { c.shouldOfferCirrantDriveForUsername("ada@example.com", r.block<bool>()); }, "NO"},
        {"fetchACAccountForUsername:withCompletionHandler:",
         [](C& c, R& r) { c.fetchACAccountForUsername("ada@example.com", r.block<Obj, Str>()); }, "nil, nil"},
        {"getCirrantStorageBasedServicesInfo:",
         [](C& c, R& r) { c.getCirrantStorageBasedServicesInfo(r.block<Obj, Obj>()); }, "nil, nil"},
        {"performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
         "withCompletionHandler:",
         [=](C& c, R& r) {
             // The two flags are signInStoreAccount and then usingCachedResults, in the order of
             // the selector; being plain bools, they could be swapped without the compiler
             // noticing. The expected "NO, nil" shows that a failed call brings no results, so the
             // caller has to go on with the ones it passed in.
             c.performSilentCorvaneIDReauthForUser("ada@example.com", password, Value::dictionary(), true, false,
                                                   r.block<bool, Obj>());
         },
         "NO, nil"},
        {"enableFDEWithDictionary:withCompletionHandler:",
         [](C& c, R& r) {
             // The switch and the password both sit inside the dictionary, so this row needs no
             // captured secret and its lambda stays [].
             c.enableFDEWithDictionary(Value::dictionary({{"enableFDE", true}, {"FDEUserPassword", "pw"}}),
                                       r.block<bool>());
         },
         "NO"},
        {"canAutoEnableFDE:", [](C& c, R& r) { c.canAutoEnableFDE(r.block<bool>()); }, "NO"},
        {"finishCirrantLoginWithUsername:authenticationResultsDict:unifiedDelegateResponseDictionary:"
         "withCompletionHandler:",
         [](C& c, R& r) {
             // The first dictionary is the authentication results and the second the unified
             // delegate response. They have the same type, so only their position tells them
             // apart. Both are empty here, and the reply is still a single bool.
             c.finishCirrantLoginWithUsername("ada@example.com", Value::dictionary(), Value::dictionary(),
                                              r.block<bool>());
         },
         "NO"},
        {"enableCirrantDriveWithUsername:withCompletionHandler:",
         [](C& c, R& r) { c.enableCirrantDriveWithUsername("ada@example.com", r.block<bool>()); }, "NO"},
        {"logoutOfCirrant:", [](C& c, R& r) { c.logoutOfCirrant(r.block<bool>()); }, "NO"},
        {"cirrantAccountIsChildAccount:", [](C& c, R& r) { c.cirrantAccountIsChildAccount(r.block<bool>()); }, "NO"},
        {"cirrantAnalyticsEnabledWithCompletionBlock:",
         [](C& c, R& r) { c.cirrantAnalyticsEnabledWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock:",
         [](C& c, R& r) { c.cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"setCirrantAnalyticsEnabled:withCompletionBlock:",
         [](C& c, R& r) { c.setCirrantAnalyticsEnabled(true, r.block<bool>()); }, "NO"},
        {"getAllottedFLOTime:", [](C& c, R& r) { c.getAllottedFLOTime(r.block<double>()); }, "0.000000"},
        {"runFLOWithCompletionHandler:", [](C& c, R& r) { c.runFLOWithCompletionHandler(r.block<bool>()); }, "NO"},
        {"doVeskWithCompletion:", [](C& c, R& r) { c.doVeskWithCompletion(r.block<bool>()); }, "NO"},
        {"launchWareportWithCompletion:", [](C& c, R& r) { c.launchWareportWithCompletion(r.block<Err>()); },
         "delivery error"},
        {"determineWareportLaunchRequirementsWithCompletion:",
         [](C& c, R& r) { c.determineWareportLaunchRequirementsWithCompletion(r.block<bool>()); }, "NO"},
        {"wareportMessageWithCompletion:", [](C& c, R& r) { c.wareportMessageWithCompletion(r.block<Str>()); }, "nil"},
        {"drummetIsExiting:withCompletionHandler:", [](C& c, R& r) { c.drummetIsExiting(true, r.block<bool>()); },
         "NO"},
        {"signalPhase1CompleteWithCompletionHandler:",
         [](C& c, R& r) { c.signalPhase1CompleteWithCompletionHandler(r.block<bool>()); }, "NO"},
        {"getBRDeviceDictForUser:withCompletionHandler:",
         [](C& c, R& r) { c.getBRDeviceDictForUser("ada", r.block<Obj>()); }, "nil"},
        {"screenLockIsEnabled:", [](C& c, R& r) { c.screenLockIsEnabled(r.block<bool>()); }, "NO"},
        {"beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
         [=](C& c, R& r) {
             // The two secrets are the local one and then the account's, and false is isReauth.
             // The results dictionary comes first here, while the silent re-authentication row
             // above takes it after the password.
             c.beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), password, password, false,
                                                            r.block<I64, Obj, Obj>());
         },
         status},
        {"provideVexaLocalSecret:withCompletionHandler:",
         [=](C& c, R& r) { c.provideVexaLocalSecret(password, r.block<I64, Obj, Obj>()); }, status},
        {"validateDevice:withSecret:completionHandler:",
         [=](C& c, R& r) {
             // The device is described by a dictionary with nothing but a name, and the secret
             // comes after it. The lambda captures by copy only because of the password.
             c.validateDevice(Value::dictionary({{"DeviceName", "Phone"}}), password, r.block<I64, Obj, Obj>());
         },
         status},
        {"validateTolkForVexa:withCompletionHandler:",
         [=](C& c, R& r) { c.validateTolkForVexa(Secret("123456"), r.block<I64, Obj, Obj>()); }, status},
        {"cancelVexaValidation:", [](C& c, R& r) { c.cancelVexaValidation(r.block<I64, Obj, Obj>()); }, status},
        {"resetVexaAccountState:", [](C& c, R& r) { c.resetVexaAccountState(r.block<I64, Obj, Obj>()); }, status},
        {"approveVexaFromAnotherDevice:", [](C& c, R& r) { c.approveVexaFromAnotherDevice(r.block<I64, Obj, Obj>()); },
         status},
        {"cancelApproveVexaFromAnotherDevice:",
         [](C& c, R& r) { c.cancelApproveVexaFromAnotherDevice(r.block<bool>()); }, "NO"},
        {"isVexaEnabled:", [](C& c, R& r) { c.isVexaEnabled(r.block<bool>()); }, "NO"},
        {"isVexaLockrelSyncEnabled:", [](C& c, R& r) { c.isVexaLockrelSyncEnabled(r.block<bool>()); }, "NO"},
        {"setVexaLockrelSyncEnabled:withCompletion:",
         [](C& c, R& r) { c.setVexaLockrelSyncEnabled(true, r.block<bool, Err>()); }, "NO, nil"},
        {"setMultipleTolksEnabled:withCompletion:",
         [](C& c, R& r) { c.setMultipleTolksEnabled(true, r.block<I64, Obj, Obj>()); }, status},
        {"acceptVexaPrompt:withCompletion:", [](C& c, R& r) { c.acceptVexaPrompt(1, r.block<I64, Obj, Obj>()); },
         status},
        {"validateRecoveryKey:withCompletionBlock:",
         [](C& c, R& r) { c.validateRecoveryKey(Secret("ABCD-EFGH"), r.block<I64, Obj, Obj>()); }, status},
        {"cancelValidateRecoveryKeyWithCompletionBlock:",
         [](C& c, R& r) { c.cancelValidateRecoveryKeyWithCompletionBlock(r.block<I64, Obj, Obj>()); }, status},
        {"getLoggedInCirrantUserInfo:",
         [](C& c, R& r) { c.getLoggedInCirrantUserInfo(r.block<Str, Str, Str, Str, Obj>()); },
         "nil, nil, nil, nil, nil"},
        {"cirrantServiceIsEnabled:withCompletionBlock:",
         [](C& c, R& r) { c.cirrantServiceIsEnabled("kHXCirrantDocuments", r.block<bool>()); }, "NO"},
        {"cirrantServiceCanBeEnabled:withCompletionBlock:",
         [](C& c, R& r) { c.cirrantServiceCanBeEnabled("kHXCirrantDocuments", r.block<bool>()); }, "NO"},
        {"cirrantSetServiceEnabled:enabled:withCompletionHandler:",
         [](C& c, R& r) { c.cirrantSetServiceEnabled("kHXCirrantDocuments", true, r.block<bool>()); }, "NO"},
        {"userHasBeenOfferedForlet:", [](C& c, R& r) { c.userHasBeenOfferedForlet(r.block<bool>()); }, "NO"},
        {"userShouldBeOfferedMurrinForSetupState:withCompletionBlock:",
         [](C& c, R& r) { c.userShouldBeOfferedMurrinForSetupState(true, r.block<bool>()); }, "NO"},
        {"isMurrinEnabledWithCompletionBlock:",
         [](C& c, R& r) { c.isMurrinEnabledWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"isMurrinUsingDefaultVoiceWithCompletionBlock:",
         [](C& c, R& r) { c.isMurrinUsingDefaultVoiceWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"setMurrinEnabled:withCompletionBlock:", [](C& c, R& r) { c.setMurrinEnabled(true, r.block<bool>()); },
         "NO"},
        {"setMurrinLanguageCode:withCompletionBlock:",
         [](C& c, R& r) { c.setMurrinLanguageCode("en-GB", r.block<bool>()); }, "NO"},
        {"setMurrinEnablementLanguageCodes:withCompletionBlock:",
         [](C& c, R& r) { c.setMurrinEnablementLanguageCodes(Value::array({"en-GB"}), r.block<bool>()); }, "NO"},
        {"getRequiresVoiceSelectionForLanguageCode:withCompletionBlock:",
         [](C& c, R& r) { c.getRequiresVoiceSelectionForLanguageCode("en-GB", r.block<bool>()); }, "NO"},
        {"getVoiceSelectionAllowsRandomSelectionWithCompletionBlock:",
         [](C& c, R& r) { c.getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"setMurrinVoice:withCompletionBlock:",
         [](C& c, R& r) { c.setMurrinVoice(Value::dictionary({{"Name", "Voice 2"}}), r.block<bool>()); }, "NO"},
        {"getMurrinVoiceProfileForProvider:andCompletionBlock:",
         [](C& c, R& r) { c.getMurrinVoiceProfileForProvider(Value::dictionary(), r.block<Obj>()); }, "nil"},
        {"getMurrinDataSharingOptInStatusWithCompletionBlock:",
         [](C& c, R& r) { c.getMurrinDataSharingOptInStatusWithCompletionBlock(r.block<I64>()); }, "0"},
        {"setMurrinDataSharingOptInStatus:withReason:andCompletionBlock:",
         [](C& c, R& r) { c.setMurrinDataSharingOptInStatus(1, "setup", r.block<bool>()); }, "NO"},
        {"murrinStateForExpressSetupWithCompletion:",
         [](C& c, R& r) { c.murrinStateForExpressSetupWithCompletion(r.block<bool, bool>()); }, "NO, NO"},
        {"isHeyMurrinEnabledWithCompletionBlock:",
         [](C& c, R& r) { c.isHeyMurrinEnabledWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"setHeyMurrinEnabled:withCompletionBlock:", [](C& c, R& r) { c.setHeyMurrinEnabled(true, r.block<bool>()); },
         "NO"},
        {"setHeyMurrinEnabled:withDeviceType:andCompletionBlock:",
         [](C& c, R& r) { c.setHeyMurrinEnabled(true, 2, r.block<bool>()); }, "NO"},
        {"setCompactVoiceTriggerPhraseType:withCompletionBlock:",
         [](C& c, R& r) { c.setCompactVoiceTriggerPhraseType(3, r.block<bool>()); }, "NO"},
        {"setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:",
         [](C& c, R& r) { c.setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock(r.block<bool>()); }, "NO"},
        {"heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:",
         [](C& c, R& r) { c.heyMurrinIsSATEnrolledForMurrinProfileId("profile-1", "en-GB", r.block<bool>()); }, "NO"},
        {"heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:",
         [](C& c, R& r) { c.heyMurrinDiscardMurrinEnrollmentForProfileId("profile-1", "en-GB", r.block<bool>()); },
         "NO"},
        {"heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:",
         [](C& c, R& r) { c.heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage("en-GB", r.block<bool>()); },
         "NO"},
        {"heyMurrinAddUtterance:toProfile:withCompletionBlock:",
         [=](C& c, R& r) { c.heyMurrinAddUtterance(bytes, Value::dictionary({{"Id", "p"}}), r.block<bool>()); },
         "NO"},
        {"heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:",
         [](C& c, R& r) { c.heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(Value::dictionary(), r.block<bool>()); },
         "NO"},
        {"userEligibleForGlimber:", [](C& c, R& r) { c.userEligibleForGlimber(r.block<bool>()); }, "NO"},
        {"getCredSetForCredential:withCompletionBlock:",
         [=](C& c, R& r) { c.getCredSetForCredential(password, r.block<Obj>()); }, "nil"},
        {"enableUserGlimberSettings:", [](C& c, R& r) { c.enableUserGlimberSettings(r.block<bool>()); }, "NO"},
        {"shouldOfferCorvanePayEnrollment:", [](C& c, R& r) { c.shouldOfferCorvanePayEnrollment(r.block<bool>()); },
         "NO"},
        {"getCorvanePayRemoteWebServiceEndpoint:",
         [](C& c, R& r) { c.getCorvanePayRemoteWebServiceEndpoint(r.block<Obj>()); }, "nil"},
        {"enableTempra:", [](C& c, R& r) { c.enableTempra(r.block<bool>()); }, "NO"},
        {"tempraRestrictionPasscodeSet:", [](C& c, R& r) { c.tempraRestrictionPasscodeSet(r.block<bool>()); }, "NO"},
        {"tempraAlreadyEnabled:", [](C& c, R& r) { c.tempraAlreadyEnabled(r.block<bool>()); }, "NO"},
        {"persistEnterpriseNetworkCredentialsForSSID:username:password:withCompletionHandler:",
         [=](C& c, R& r) {
             // The length of 4 is needed: the password is the bytes ff, 00, 'p' and 'w', and
             // without the length the string would end at the zero byte and hold ff alone. A byte
             // of ff never occurs in UTF-8, so this password cannot pass as text and has to be
             // carried as raw bytes. The network name and user name are bytes as well, while the
             // trust row below takes its network name as a string.
             c.persistEnterpriseNetworkCredentialsForSSID(bytes, bytes, Secret(std::string("\xff\x00pw", 4)),
                                                          r.block<bool>());
         },
         "NO"},
        {"persistEnterpriseNetworkTrustForSSID:trustDictionary:withCompletionHandler:",
         [](C& c, R& r) { c.persistEnterpriseNetworkTrustForSSID("Office", Value::dictionary(), r.block<bool>()); },
         "NO"},
        {"fetchExpressCloudSettingsWithCompletion:",
         [](C& c, R& r) { c.fetchExpressCloudSettingsWithCompletion(r.block<Obj, Err>()); }, "nil, nil"},
        {"updateExpressCloudSettings:withCompletion:",
         [](C& c, R& r) { c.updateExpressCloudSettings(Value::dictionary(), r.block<bool>()); }, "NO"},
        {"setUserSelectedInflection:withCompletion:",
         [](C& c, R& r) { c.setUserSelectedInflection(Value::dictionary({{"gender", 1}}), r.block<bool>()); }, "NO"},
        {"activateBastilModeWithCompletion:", [](C& c, R& r) { c.activateBastilModeWithCompletion(r.block<bool>()); },
         "NO"},
        {"acknowledgeBastilModeWithoutActivationWithCompletion:",
         [](C& c, R& r) { c.acknowledgeBastilModeWithoutActivationWithCompletion(r.block<bool>()); }, "NO"},
        {"getBastilModeStatusFromCirrantWithCompletion:",
         [](C& c, R& r) { c.getBastilModeStatusFromCirrantWithCompletion(r.block<bool>()); }, "NO"},
        {"getCurrentBastilModeStatusWithCompletion:",
         [](C& c, R& r) { c.getCurrentBastilModeStatusWithCompletion(r.block<bool>()); }, "NO"},
        {"prefetchBastilModeCirrantWithCompletion:",
         [](C& c, R& r) { c.prefetchBastilModeCirrantWithCompletion(r.block<Err>()); }, "delivery error"},
        {"systemIsEligibleForIntelligenceUsingCache:completion:",
         [](C& c, R& r) { c.systemIsEligibleForIntelligenceUsingCache(true, r.block<bool>()); }, "NO"},
        {"setIntelligenceOptInState:withCompletionBlock:",
         [](C& c, R& r) { c.setIntelligenceOptInState(true, r.block<bool>()); }, "NO"},
        {"fetchIntelligenceEnablementStatusWithCompletionBlock:",
         [](C& c, R& r) { c.fetchIntelligenceEnablementStatusWithCompletionBlock(r.block<bool>()); }, "NO"},
    };
}

}  // namespace daemons_testing
