/*
 * Holds the table of operations the agent answers: for each selector its argument types, its reply
 * types, the reply to give by default and a flag for the handled ones. The table is built at the
 * first call of operations() and not changed afterwards, so the two lookups can return pointers
 * into it that callers keep. The handlers in UserAgentCloud.cpp capture such pointers, and
 * scriptedReply() converts a scripted value by the reply types listed here. The remaining
 * functions give the start member, the names under which one user's agent is reached and the
 * secret keys of the disk encryption request.
 */
#include "platform/services/useragent/UserAgentContract.h"

#include "platform/foundation/Secret.h"
#include "platform/ipc/SecretDictionary.h"

#include <optional>

namespace platform::services::useragent {

using ipc::In;
using ipc::Out;
using ipc::packArguments;
using std::int64_t;
using std::uint64_t;

namespace {

using Obj = Value;                  // string, dictionary, array, data, number or opaque object
using Sec = std::optional<Secret>;  // a password or other secret
using Err = std::optional<Error>;   // an error, or none
using Request = ipc::SecretDictionary;

// Becomes the last field of AgentOperation, true for Handled. Scripted does not mean that no code
// serves the operation: "logoutOfCirrant:" and "getLoggedInCirrantUserInfo:" carry it, yet
// UserAgentCloud.cpp registers both and turns to the account store when the file scripts no reply.
enum class Work { Scripted, Handled };

// Builds one entry; the In and Out values are empty tags from which the compiler deduces the two
// type lists. The completion part of a selector is not an argument but is described by Out:
// "setUserPicture:withCompletionBlock:" has two colons and one In type. Nothing here compares
// defaultReply with the Out types, so an entry must pack the same number of values, of the same
// types and in the same order. A 32-bit integer in Out would make argumentOfType() refuse every
// scripted reply of the operation.
template <typename... I, typename... O>
AgentOperation op(const char* selector, In<I...>, Out<O...>, ipc::Arguments defaultReply,
                  Work work = Work::Scripted, std::vector<std::string> secretKeys = {}) {
    // Filled by position: the argument types come before the reply types. Both lists have the same
    // type, so swapping them would still compile and describe the operation backwards.
    return AgentOperation{ipc::MemberDescription{selector, ipc::wireTypesOf<I...>(), ipc::wireTypesOf<O...>(),
                                                 std::move(secretKeys)},
                          std::move(defaultReply), work == Work::Handled};
}

// Plain answers of a machine where nothing has been set up: queries say no
// or nothing, requests succeed.
ipc::Arguments no() { return packArguments(false); }
// Also the default of two questions, "getUserAppearanceIsLight:" and
// "isMurrinUsingDefaultVoiceWithCompletionBlock:", where true is the state of an untouched
// account.
ipc::Arguments yes() { return packArguments(true); }
// One null value, not an empty reply: Out<Obj> still expects exactly one.
ipc::Arguments nil() { return packArguments(Value()); }
// An empty optional of the error type, which is a different wire type from the null object of
// nil(). The two cannot stand in for each other, even though a script writes null for both.
ipc::Arguments noError() { return packArguments(Err()); }
// The literal has to be a double to match Out<double>; a plain 0 is an int.
ipc::Arguments zeroSeconds() { return packArguments(0.0); }
// HXVexaSkipped, no devices, no status information.
ipc::Arguments skippedStatus() {
    // Three values in the order of Status. The code is spelled as int64_t because a bare 11 is an
    // int, which is not the type Status declares.
    return packArguments(int64_t{11}, Value::array(), Value::dictionary());
}

using Status = Out<int64_t, Obj, Obj>;

// Lists every operation once. The order does not matter to the lookups, but a selector entered
// twice would hide its second entry, since they stop at the first match. The In types are a
// contract with the handlers: textArgument() reads an Obj and secretArgument() a Sec by position,
// and std::get throws on another type, so a changed entry needs its handler changed too. As an
// example, "validateUserPassword:withCompletionBlock:" takes one secret, replies one bool,
// defaults to false and is marked as handled.
std::vector<AgentOperation> makeOperations() {
    constexpr Work handled = Work::Handled;
    return {
        // Identity, appearance and password.
        op("getUserHome:", In<>{}, Out<Obj>{}, nil(), handled),
        op("getUserName:", In<>{}, Out<Obj>{}, nil(), handled),
        op("getUserFullName:", In<>{}, Out<Obj>{}, nil(), handled),
        op("getUserDesktopPicture:", In<>{}, Out<Obj>{}, nil()),
        op("setUserPicture:withCompletionBlock:", In<Obj>{}, Out<bool>{}, no(), handled),
        op("writeContactsUserPictureData:toPath:withCompletionBlock:", In<Obj, Obj>{}, Out<bool>{}, no(), handled),
        op("setAppearanceAutoEnabledWithCompletionBlock:", In<>{}, Out<bool>{}, no(), handled),
        op("setAppearanceLight:withCompletionBlock:", In<bool>{}, Out<bool>{}, no(), handled),
        op("getUserAppearanceIsLight:", In<>{}, Out<bool>{}, yes(), handled),
        op("userIsAdmin:", In<>{}, Out<bool>{}, no(), handled),
        op("userHasSkipDrummetSet:", In<>{}, Out<bool>{}, no()),
        op("validateUserPassword:withCompletionBlock:", In<Sec>{}, Out<bool>{}, no(), handled),
        op("changeUserToStandardAuthWithCirrantPassword:newPassword:hint:completionBlock:", In<Sec, Sec, Obj>{},
           Out<bool>{}, no()),
        op("changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:", In<Sec, Sec, Obj>{}, Out<bool>{},
           yes(), handled),
        op("beginLoginTransition:", In<>{}, Out<bool>{}, yes()),
        op("getLocalUserSecret:", In<>{}, Out<Sec>{}, packArguments(Sec()), handled),
        op("queueOSUpdateForTonightInstall:withCompletionHandler:", In<Obj>{}, Out<Err>{}, noError()),
        // Per-user preferences and setup state.
        op("readUserBooleanDefault:fromApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{}, no(),
           handled),
        op("writeUserBooleanDefaultForValue:withKey:toApplicationID:withCompletionHandler:", In<bool, Obj, Obj>{},
           Out<Err>{}, noError(), handled),
        op("clearUserDefault:forApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<Err>{}, noError(), handled),
        op("writePerUserDefaults:toApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{}, no(), handled),
        op("getHXPerUserState:", In<>{}, Out<Obj>{}, nil(), handled),
        op("writeHXPerUserState:withCompletionHandler:", In<Obj>{}, Out<bool>{}, no(), handled),
        op("readUserDebugValue:withCompletionHandler:", In<Obj>{}, Out<Obj>{}, nil(), handled),
        op("setUserLocalePreferencesFromArchive:withCompletionHandler:", In<Obj>{}, Out<bool>{}, yes()),
        op("getHXResumeSettings:", In<>{}, Out<Obj>{}, nil(), handled),
        op("writeHXResumeSettings:withCompletionHandler:", In<Obj>{}, Out<bool>{}, no(), handled),
        // Session and cloud account (interleaved as declared).
        op("getCirrantDelegateRequestDictionary:", In<>{}, Out<Obj>{}, nil()),
        op("getEstimatedBackgroundRunningTime:", In<>{}, Out<double>{}, zeroSeconds()),
        op("getEstimatedForegroundRunningTime:", In<>{}, Out<double>{}, zeroSeconds()),
        op("shouldOfferCirrantSecurityForUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}, no()),
        op("shouldOfferCirrantDriveForUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}, no()),
        op("fetchACAccountForUsername:withCompletionHandler:", In<Obj>{}, Out<Obj, Obj>{},
           packArguments(Value(), Value())),
        op("getCirrantStorageBasedServicesInfo:", In<>{}, Out<Obj, Obj>{},
           packArguments(Value::array(), Value::dictionary())),
        op("performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
           "withCompletionHandler:",
           In<Obj, Sec, Obj, bool, bool>{}, Out<bool, Obj>{}, packArguments(false, Value())),
        op("enableFDEWithDictionary:withCompletionHandler:", In<Request>{}, Out<bool>{}, yes(), Work::Scripted,
           {"FDEUserPassword", "FDERecoveryKey"}),
        op("canAutoEnableFDE:", In<>{}, Out<bool>{}, no()),
        op("finishCirrantLoginWithUsername:authenticationResultsDict:unifiedDelegateResponseDictionary:"
           "withCompletionHandler:",
           In<Obj, Obj, Obj>{}, Out<bool>{}, no()),
        op("enableCirrantDriveWithUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}, no()),
        op("logoutOfCirrant:", In<>{}, Out<bool>{}, yes()),
        op("cirrantAccountIsChildAccount:", In<>{}, Out<bool>{}, no()),
        op("cirrantAnalyticsEnabledWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
        op("cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
        op("setCirrantAnalyticsEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}, yes()),
        op("getAllottedFLOTime:", In<>{}, Out<double>{}, zeroSeconds()),
        op("runFLOWithCompletionHandler:", In<>{}, Out<bool>{}, yes()),
        op("doVeskWithCompletion:", In<>{}, Out<bool>{}, yes()),
        op("launchWareportWithCompletion:", In<>{}, Out<Err>{}, noError()),
        op("determineWareportLaunchRequirementsWithCompletion:", In<>{}, Out<bool>{}, no()),
        op("wareportMessageWithCompletion:", In<>{}, Out<Obj>{}, nil()),
        op("drummetIsExiting:withCompletionHandler:", In<bool>{}, Out<bool>{}, yes()),
        op("signalPhase1CompleteWithCompletionHandler:", In<>{}, Out<bool>{}, yes()),
        op("getBRDeviceDictForUser:withCompletionHandler:", In<Obj>{}, Out<Obj>{}, nil()),
        op("screenLockIsEnabled:", In<>{}, Out<bool>{}, no()),
        // Cloud data protection.
        op("beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
           In<Obj, Sec, Sec, bool>{}, Status{}, skippedStatus()),
        op("provideVexaLocalSecret:withCompletionHandler:", In<Sec>{}, Status{}, skippedStatus()),
        op("validateDevice:withSecret:completionHandler:", In<Obj, Sec>{}, Status{}, skippedStatus()),
        op("validateTolkForVexa:withCompletionHandler:", In<Sec>{}, Status{}, skippedStatus()),
        op("cancelVexaValidation:", In<>{}, Status{}, skippedStatus()),
        op("resetVexaAccountState:", In<>{}, Status{}, skippedStatus()),
        op("approveVexaFromAnotherDevice:", In<>{}, Status{}, skippedStatus()),
        op("cancelApproveVexaFromAnotherDevice:", In<>{}, Out<bool>{}, yes()),
        op("isVexaEnabled:", In<>{}, Out<bool>{}, no()),
        op("isVexaLockrelSyncEnabled:", In<>{}, Out<bool>{}, no()),
        op("setVexaLockrelSyncEnabled:withCompletion:", In<bool>{}, Out<bool, Err>{}, packArguments(true, Err())),
        op("setMultipleTolksEnabled:withCompletion:", In<bool>{}, Status{}, skippedStatus()),
        op("acceptVexaPrompt:withCompletion:", In<int64_t>{}, Status{}, skippedStatus()),
        op("validateRecoveryKey:withCompletionBlock:", In<Sec>{}, Status{}, skippedStatus()),
        op("cancelValidateRecoveryKeyWithCompletionBlock:", In<>{}, Status{}, skippedStatus()),
        op("getLoggedInCirrantUserInfo:", In<>{}, Out<Obj, Obj, Obj, Obj, Obj>{},
           packArguments(Value(), Value(), Value(), Value(), Value())),
        op("cirrantServiceIsEnabled:withCompletionBlock:", In<Obj>{}, Out<bool>{}, no()),
        op("cirrantServiceCanBeEnabled:withCompletionBlock:", In<Obj>{}, Out<bool>{}, no()),
        op("cirrantSetServiceEnabled:enabled:withCompletionHandler:", In<Obj, bool>{}, Out<bool>{}, yes()),
        // Voice assistant.
        op("userHasBeenOfferedForlet:", In<>{}, Out<bool>{}, no()),
        op("userShouldBeOfferedMurrinForSetupState:withCompletionBlock:", In<bool>{}, Out<bool>{}, no()),
        op("isMurrinEnabledWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
        op("isMurrinUsingDefaultVoiceWithCompletionBlock:", In<>{}, Out<bool>{}, yes()),
        op("setMurrinEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}, yes()),
        op("setMurrinLanguageCode:withCompletionBlock:", In<Obj>{}, Out<bool>{}, yes()),
        op("setMurrinEnablementLanguageCodes:withCompletionBlock:", In<Obj>{}, Out<bool>{}, yes()),
        op("getRequiresVoiceSelectionForLanguageCode:withCompletionBlock:", In<Obj>{}, Out<bool>{}, no()),
        op("getVoiceSelectionAllowsRandomSelectionWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
        op("setMurrinVoice:withCompletionBlock:", In<Obj>{}, Out<bool>{}, yes()),
        op("getMurrinVoiceProfileForProvider:andCompletionBlock:", In<Obj>{}, Out<Obj>{}, nil()),
        op("getMurrinDataSharingOptInStatusWithCompletionBlock:", In<>{}, Out<int64_t>{}, packArguments(int64_t{0})),
        op("setMurrinDataSharingOptInStatus:withReason:andCompletionBlock:", In<int64_t, Obj>{}, Out<bool>{}, yes()),
        op("murrinStateForExpressSetupWithCompletion:", In<>{}, Out<bool, bool>{}, packArguments(false, false)),
        op("isHeyMurrinEnabledWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
        op("setHeyMurrinEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}, yes()),
        op("setHeyMurrinEnabled:withDeviceType:andCompletionBlock:", In<bool, int64_t>{}, Out<bool>{}, yes()),
        op("setCompactVoiceTriggerPhraseType:withCompletionBlock:", In<uint64_t>{}, Out<bool>{}, yes()),
        op("setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:", In<>{}, Out<bool>{}, yes()),
        op("heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:", In<Obj, Obj>{},
           Out<bool>{}, no()),
        op("heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:", In<Obj, Obj>{},
           Out<bool>{}, yes()),
        op("heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:", In<Obj>{}, Out<bool>{},
           yes()),
        op("heyMurrinAddUtterance:toProfile:withCompletionBlock:", In<Obj, Obj>{}, Out<bool>{}, yes()),
        op("heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:", In<Obj>{}, Out<bool>{}, yes()),
        // Fingerprint and payments.
        op("userEligibleForGlimber:", In<>{}, Out<bool>{}, no()),
        op("getCredSetForCredential:withCompletionBlock:", In<Sec>{}, Out<Obj>{}, nil(), handled),
        op("enableUserGlimberSettings:", In<>{}, Out<bool>{}, yes()),
        op("shouldOfferCorvanePayEnrollment:", In<>{}, Out<bool>{}, no()),
        op("getCorvanePayRemoteWebServiceEndpoint:", In<>{}, Out<Obj>{}, nil()),
        // Usage limits.
        op("enableTempra:", In<>{}, Out<bool>{}, yes()),
        op("tempraRestrictionPasscodeSet:", In<>{}, Out<bool>{}, no()),
        op("tempraAlreadyEnabled:", In<>{}, Out<bool>{}, no()),
        // Enterprise Wi-Fi.
        op("persistEnterpriseNetworkCredentialsForSSID:username:password:withCompletionHandler:",
           In<Obj, Obj, Sec>{}, Out<bool>{}, yes()),
        op("persistEnterpriseNetworkTrustForSSID:trustDictionary:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{},
           yes()),
        // Express settings and the term of address.
        op("fetchExpressCloudSettingsWithCompletion:", In<>{}, Out<Obj, Err>{}, packArguments(Value(), Err())),
        op("updateExpressCloudSettings:withCompletion:", In<Obj>{}, Out<bool>{}, yes()),
        op("setUserSelectedInflection:withCompletion:", In<Obj>{}, Out<bool>{}, yes()),
        // Hardened-security mode.
        op("activateBastilModeWithCompletion:", In<>{}, Out<bool>{}, yes()),
        op("acknowledgeBastilModeWithoutActivationWithCompletion:", In<>{}, Out<bool>{}, yes()),
        op("getBastilModeStatusFromCirrantWithCompletion:", In<>{}, Out<bool>{}, no()),
        op("getCurrentBastilModeStatusWithCompletion:", In<>{}, Out<bool>{}, no()),
        op("prefetchBastilModeCirrantWithCompletion:", In<>{}, Out<Err>{}, noError()),
        // On-device intelligence.
        op("systemIsEligibleForIntelligenceUsingCache:completion:", In<bool>{}, Out<bool>{}, no()),
        op("setIntelligenceOptInState:withCompletionBlock:", In<bool>{}, Out<bool>{}, yes()),
        op("fetchIntelligenceEnablementStatusWithCompletionBlock:", In<>{}, Out<bool>{}, no()),
    };
}

}  // namespace

const std::vector<AgentOperation>& UserAgentContract::operations() {
    // A local static, so that it is built once even when several threads ask first, and is ready
    // whenever other static code needs it. It is const and never grows, which keeps references and
    // pointers to its entries valid.
    static const std::vector<AgentOperation> operations = makeOperations();
    return operations;
}

// Walks the table and compares whole selectors, colons included: "logoutOfCirrant" finds nothing,
// "logoutOfCirrant:" does. The result is null for an unknown selector. UserAgentCloud.cpp uses the
// result without a test, so the selectors it names have to be spelled exactly as in the table;
// renaming one means changing both places.
const AgentOperation* UserAgentContract::operationForSelector(std::string_view selector) {
    for (const AgentOperation& operation : operations()) {
        if (operation.member.selector == selector)
            return &operation;
    }
    return nullptr;
}

// The same walk by the name that memberName() gives each entry, null when none matches. The first
// match wins, so two operations must not yield the same name; the two selectors that begin with
// "setHeyMurrinEnabled:" can be told apart here only if memberName() gives them different names.
const AgentOperation* UserAgentContract::operationForMember(std::string_view memberName) {
    for (const AgentOperation& operation : operations()) {
        if (operation.member.memberName() == memberName)
            return &operation;
    }
    return nullptr;
}

// Described apart from the table, because it has no default reply or handled flag: it takes one
// unsigned 32-bit number, replies one bool and has no secret keys. The static is built at the
// first call, so the reference stays valid for callers that keep it.
const ipc::MemberDescription& UserAgentContract::startTrampolineMember() {
    static const ipc::MemberDescription member{kStartTrampolineSelector, ipc::wireTypesOf<std::uint32_t>(),
                                               ipc::wireTypesOf<bool>(), {}};
    return member;
}

// The uid is written in decimal without padding, so each user's agent has a name of its own: uid
// 501 gives "corvane.hxuseragent.uid501".
std::string UserAgentContract::agentServiceName(std::uint32_t uid) {
    return "corvane.hxuseragent.uid" + std::to_string(uid);
}

// Goes with agentServiceName() and must be given the same uid: 501 gives
// "/corvane/hxuseragent/uid501".
std::string UserAgentContract::agentObjectPath(std::uint32_t uid) {
    return "/corvane/hxuseragent/uid" + std::to_string(uid);
}

// The same two keys are spelled out in the table entry of
// "enableFDEWithDictionary:withCompletionHandler:", as the secret keys of its request. A key added
// to one list has to be added to the other, or the two will disagree on which values of the
// dictionary are secret.
const std::vector<std::string>& UserAgentContract::diskEncryptionSecretKeys() {
    static const std::vector<std::string> keys = {"FDEUserPassword", "FDERecoveryKey"};
    return keys;
}

}  // namespace platform::services::useragent
