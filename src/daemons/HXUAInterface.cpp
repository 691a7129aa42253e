/*
 * Holds the table of operations that a client can send to the user's agent, and derives lookups
 * and interface descriptions from it. makeOperations() builds the table on the first call of
 * HXUAOperations(), and the selector lookup and both interface builders read that one copy. Beside
 * it stand two lists keyed by selector, one for replies that carry an enrollment status and one
 * for the classes allowed in object values. They are tied to the table by spelling alone, so a
 * renamed selector has to be changed in each place.
 */
#include "daemons/HXUAInterface.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/SecretDictionary.h"

#include <algorithm>
#include <optional>

using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::WireType;
using std::int64_t;
using std::uint64_t;

namespace {

using Obj = platform::Value;                  // string, dictionary, array, data, number or platform object
using Sec = std::optional<platform::Secret>;  // a password or another secret
using Err = std::optional<platform::Error>;
using Request = platform::ipc::SecretDictionary;

// Named choices keep the rows readable where two bare booleans could be swapped unnoticed.
// operation() turns each into a flag of the record.
enum class Proxy { Async, Sync };
enum class ErrorText { Plain, Spaced };

template <typename... I, typename... O>
HXUAOperation operation(const char* selector, In<I...>, Out<O...>, Proxy proxy = Proxy::Async,
                        ErrorText errorText = ErrorText::Plain, std::vector<std::string> secretKeys = {}) {
    // The values are matched by position: the selector, the arguments, the reply and the secret
    // keys form the member, and the synchronous flag comes before the error text flag. Both flags
    // are booleans, so exchanging them would compile and go unnoticed. The time-out is not given
    // here; longWork() sets it for the rows that need their own.
    return HXUAOperation{platform::ipc::MemberDescription{selector, platform::ipc::wireTypesOf<I...>(),
                                                          platform::ipc::wireTypesOf<O...>(), std::move(secretKeys)},
                         proxy == Proxy::Sync, errorText == ErrorText::Spaced};
}

// An operation that does long work, with a bound of its own.
HXUAOperation longWork(HXUAOperation operation, platform::ipc::Timeout timeout) {
    // The row came in by value, so this changes a copy that is then returned into the table. The
    // bound is an upper limit: HXServiceLink::callTimeout() can shorten it for a call sent through
    // the link, but cannot lengthen it.
    operation.timeout = timeout;
    return operation;
}

// In a row, In lists one type fewer than the selector has colons, because the last part of the
// selector is the completion block, and Out lists what that block receives. A password or other
// secret is declared Sec, not Obj, to keep it apart from ordinary values. A new row with an
// enrollment status as its reply also needs its selector in HXUAEnrollmentStatusSelectors().
std::vector<HXUAOperation> makeOperations() {
    using std::chrono::minutes;
    using std::chrono::seconds;
    // As an example, validateUserPassword:withCompletionBlock: has two colons, so it takes one
    // argument, a secret, and its block gets one bool; Proxy::Sync makes the caller wait for it.
    // The row for enableFDEWithDictionary: spells out Proxy::Async and ErrorText::Plain, which are
    // the defaults, because the secret keys come after them in the parameter list. The three rows
    // with a bound of their own all come to the same length, since 600 seconds and 10 minutes are
    // equal.
    return {
        operation("getUserHome:", In<>{}, Out<Obj>{}, Proxy::Sync),
        operation("getUserName:", In<>{}, Out<Obj>{}),
        operation("getUserFullName:", In<>{}, Out<Obj>{}),
        operation("getUserDesktopPicture:", In<>{}, Out<Obj>{}),
        operation("setUserPicture:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("writeContactsUserPictureData:toPath:withCompletionBlock:", In<Obj, Obj>{}, Out<bool>{}),
        operation("setAppearanceAutoEnabledWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("setAppearanceLight:withCompletionBlock:", In<bool>{}, Out<bool>{}),
        operation("getUserAppearanceIsLight:", In<>{}, Out<bool>{}),
        operation("userIsAdmin:", In<>{}, Out<bool>{}),
        operation("userHasSkipDrummetSet:", In<>{}, Out<bool>{}),
        operation("validateUserPassword:withCompletionBlock:", In<Sec>{}, Out<bool>{}, Proxy::Sync),
        operation("changeUserToStandardAuthWithCirrantPassword:newPassword:hint:completionBlock:", In<Sec, Sec, Obj>{},
                  Out<bool>{}),
        operation("changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:", In<Sec, Sec, Obj>{},
                  Out<bool>{}),
        operation("beginLoginTransition:", In<>{}, Out<bool>{}),
        operation("getLocalUserSecret:", In<>{}, Out<Sec>{}),
        operation("queueOSUpdateForTonightInstall:withCompletionHandler:", In<Obj>{}, Out<Err>{}),
        operation("readUserBooleanDefault:fromApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{}),
        operation("writeUserBooleanDefaultForValue:withKey:toApplicationID:withCompletionHandler:",
                  In<bool, Obj, Obj>{}, Out<Err>{}),
        operation("clearUserDefault:forApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<Err>{}),
        operation("writePerUserDefaults:toApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{}),
        operation("getHXPerUserState:", In<>{}, Out<Obj>{}),
        operation("writeHXPerUserState:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("readUserDebugValue:withCompletionHandler:", In<Obj>{}, Out<Obj>{}),
        operation("setUserLocalePreferencesFromArchive:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("getHXResumeSettings:", In<>{}, Out<Obj>{}),
        operation("writeHXResumeSettings:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("getCirrantDelegateRequestDictionary:", In<>{}, Out<Obj>{}),
        operation("getEstimatedBackgroundRunningTime:", In<>{}, Out<double>{}),
        operation("getEstimatedForegroundRunningTime:", In<>{}, Out<double>{}),
        operation("shouldOfferCirrantSecurityForUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("shouldOfferCirrantDriveForUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("fetchACAccountForUsername:withCompletionHandler:", In<Obj>{}, Out<Obj, Obj>{}),
        operation("getCirrantStorageBasedServicesInfo:", In<>{}, Out<Obj, Obj>{}),
        // Its caller waits at most 600 seconds for the silent sign-in.
        longWork(operation("performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:"
                           "usingCachedResults:withCompletionHandler:",
                           In<Obj, Sec, Obj, bool, bool>{}, Out<bool, Obj>{}),
                 seconds(600)),
        // Long work: turning disk encryption on.
        longWork(operation("enableFDEWithDictionary:withCompletionHandler:", In<Request>{}, Out<bool>{},
                           Proxy::Async, ErrorText::Plain, HXFDEStateSecretKeys()),
                 minutes(10)),
        operation("canAutoEnableFDE:", In<>{}, Out<bool>{}),
        operation("finishCirrantLoginWithUsername:authenticationResultsDict:unifiedDelegateResponseDictionary:"
                  "withCompletionHandler:",
                  In<Obj, Obj, Obj>{}, Out<bool>{}),
        operation("enableCirrantDriveWithUsername:withCompletionHandler:", In<Obj>{}, Out<bool>{}),
        operation("logoutOfCirrant:", In<>{}, Out<bool>{}),
        operation("cirrantAccountIsChildAccount:", In<>{}, Out<bool>{}),
        operation("cirrantAnalyticsEnabledWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("setCirrantAnalyticsEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}),
        operation("getAllottedFLOTime:", In<>{}, Out<double>{}),
        // Long work: the first-login optimisation.
        longWork(operation("runFLOWithCompletionHandler:", In<>{}, Out<bool>{}), minutes(10)),
        operation("doVeskWithCompletion:", In<>{}, Out<bool>{}),
        operation("launchWareportWithCompletion:", In<>{}, Out<Err>{}),
        operation("determineWareportLaunchRequirementsWithCompletion:", In<>{}, Out<bool>{}),
        operation("wareportMessageWithCompletion:", In<>{}, Out<Obj>{}),
        operation("drummetIsExiting:withCompletionHandler:", In<bool>{}, Out<bool>{}),
        operation("signalPhase1CompleteWithCompletionHandler:", In<>{}, Out<bool>{}),
        operation("getBRDeviceDictForUser:withCompletionHandler:", In<Obj>{}, Out<Obj>{}),
        operation("screenLockIsEnabled:", In<>{}, Out<bool>{}),
        operation(
            "beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
            In<Obj, Sec, Sec, bool>{}, Out<int64_t, Obj, Obj>{}),
        operation("provideVexaLocalSecret:withCompletionHandler:", In<Sec>{}, Out<int64_t, Obj, Obj>{}),
        operation("validateDevice:withSecret:completionHandler:", In<Obj, Sec>{}, Out<int64_t, Obj, Obj>{}),
        operation("validateTolkForVexa:withCompletionHandler:", In<Sec>{}, Out<int64_t, Obj, Obj>{}),
        operation("cancelVexaValidation:", In<>{}, Out<int64_t, Obj, Obj>{}),
        operation("resetVexaAccountState:", In<>{}, Out<int64_t, Obj, Obj>{}),
        operation("approveVexaFromAnotherDevice:", In<>{}, Out<int64_t, Obj, Obj>{}),
        operation("cancelApproveVexaFromAnotherDevice:", In<>{}, Out<bool>{}),
        operation("isVexaEnabled:", In<>{}, Out<bool>{}),
        operation("isVexaLockrelSyncEnabled:", In<>{}, Out<bool>{}),
        operation("setVexaLockrelSyncEnabled:withCompletion:", In<bool>{}, Out<bool, Err>{}),
        operation("setMultipleTolksEnabled:withCompletion:", In<bool>{}, Out<int64_t, Obj, Obj>{}),
        operation("acceptVexaPrompt:withCompletion:", In<int64_t>{}, Out<int64_t, Obj, Obj>{}),
        operation("validateRecoveryKey:withCompletionBlock:", In<Sec>{}, Out<int64_t, Obj, Obj>{}),
        operation("cancelValidateRecoveryKeyWithCompletionBlock:", In<>{}, Out<int64_t, Obj, Obj>{}),
        operation("getLoggedInCirrantUserInfo:", In<>{}, Out<Obj, Obj, Obj, Obj, Obj>{}, Proxy::Sync),
        operation("cirrantServiceIsEnabled:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("cirrantServiceCanBeEnabled:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("cirrantSetServiceEnabled:enabled:withCompletionHandler:", In<Obj, bool>{}, Out<bool>{}),
        operation("userHasBeenOfferedForlet:", In<>{}, Out<bool>{}),
        operation("userShouldBeOfferedMurrinForSetupState:withCompletionBlock:", In<bool>{}, Out<bool>{}, Proxy::Sync),
        operation("isMurrinEnabledWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("isMurrinUsingDefaultVoiceWithCompletionBlock:", In<>{}, Out<bool>{}, Proxy::Sync),
        operation("setMurrinEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}),
        operation("setMurrinLanguageCode:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("setMurrinEnablementLanguageCodes:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("getRequiresVoiceSelectionForLanguageCode:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("getVoiceSelectionAllowsRandomSelectionWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("setMurrinVoice:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("getMurrinVoiceProfileForProvider:andCompletionBlock:", In<Obj>{}, Out<Obj>{}, Proxy::Sync),
        operation("getMurrinDataSharingOptInStatusWithCompletionBlock:", In<>{}, Out<int64_t>{}),
        operation("setMurrinDataSharingOptInStatus:withReason:andCompletionBlock:", In<int64_t, Obj>{}, Out<bool>{}),
        operation("murrinStateForExpressSetupWithCompletion:", In<>{}, Out<bool, bool>{}),
        operation("isHeyMurrinEnabledWithCompletionBlock:", In<>{}, Out<bool>{}),
        operation("setHeyMurrinEnabled:withCompletionBlock:", In<bool>{}, Out<bool>{}),
        operation("setHeyMurrinEnabled:withDeviceType:andCompletionBlock:", In<bool, int64_t>{}, Out<bool>{},
                  Proxy::Sync),
        operation("setCompactVoiceTriggerPhraseType:withCompletionBlock:", In<uint64_t>{}, Out<bool>{}, Proxy::Sync),
        operation("setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:", In<>{}, Out<bool>{}, Proxy::Sync),
        operation("heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:", In<Obj, Obj>{},
                  Out<bool>{}, Proxy::Sync),
        operation("heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:", In<Obj, Obj>{},
                  Out<bool>{}, Proxy::Sync),
        operation("heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:", In<Obj>{},
                  Out<bool>{}),
        operation("heyMurrinAddUtterance:toProfile:withCompletionBlock:", In<Obj, Obj>{}, Out<bool>{}),
        operation("heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:", In<Obj>{}, Out<bool>{}),
        operation("userEligibleForGlimber:", In<>{}, Out<bool>{}),
        operation("getCredSetForCredential:withCompletionBlock:", In<Sec>{}, Out<Obj>{}),
        operation("enableUserGlimberSettings:", In<>{}, Out<bool>{}),
        operation("shouldOfferCorvanePayEnrollment:", In<>{}, Out<bool>{}, Proxy::Sync),
        operation("getCorvanePayRemoteWebServiceEndpoint:", In<>{}, Out<Obj>{}, Proxy::Sync),
        operation("enableTempra:", In<>{}, Out<bool>{}),
        operation("tempraRestrictionPasscodeSet:", In<>{}, Out<bool>{}),
        operation("tempraAlreadyEnabled:", In<>{}, Out<bool>{}),
        operation("persistEnterpriseNetworkCredentialsForSSID:username:password:withCompletionHandler:",
                  In<Obj, Obj, Sec>{}, Out<bool>{}),
        operation("persistEnterpriseNetworkTrustForSSID:trustDictionary:withCompletionHandler:", In<Obj, Obj>{},
                  Out<bool>{}),
        operation("fetchExpressCloudSettingsWithCompletion:", In<>{}, Out<Obj, Err>{}),
        operation("updateExpressCloudSettings:withCompletion:", In<Obj>{}, Out<bool>{}),
        operation("setUserSelectedInflection:withCompletion:", In<Obj>{}, Out<bool>{}),
        operation("activateBastilModeWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async, ErrorText::Spaced),
        operation("acknowledgeBastilModeWithoutActivationWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async,
                  ErrorText::Spaced),
        operation("getBastilModeStatusFromCirrantWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async,
                  ErrorText::Spaced),
        operation("getCurrentBastilModeStatusWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async, ErrorText::Spaced),
        operation("prefetchBastilModeCirrantWithCompletion:", In<>{}, Out<Err>{}, Proxy::Async, ErrorText::Spaced),
        operation("systemIsEligibleForIntelligenceUsingCache:completion:", In<bool>{}, Out<bool>{}, Proxy::Async,
                  ErrorText::Spaced),
        operation("setIntelligenceOptInState:withCompletionBlock:", In<bool>{}, Out<bool>{}, Proxy::Async,
                  ErrorText::Spaced),
        operation("fetchIntelligenceEnablementStatusWithCompletionBlock:", In<>{}, Out<bool>{}, Proxy::Async,
                  ErrorText::Spaced),
    };
}

}  // namespace

// Goes by the selector and not by the shape of the reply.
// getMurrinDataSharingOptInStatusWithCompletionBlock: replies with a number too, yet gives false
// here because it is not on the list. cancelApproveVexaFromAnotherDevice: also gives false, as its
// reply is a single bool. Both ends of the search must come from the same vector, which holds
// because the list function returns a reference to one static object.
bool HXUAOperation::repliesEnrollmentStatus() const {
    return std::find(HXUAEnrollmentStatusSelectors().begin(), HXUAEnrollmentStatusSelectors().end(),
                     member.selector) != HXUAEnrollmentStatusSelectors().end();
}

const std::vector<std::string>& HXUAEnrollmentStatusSelectors() {
    // Named one by one: a new operation whose reply happens to begin with a
    // number must not receive an enrollment status on failure.
    static const std::vector<std::string> selectors = {
        "beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
        "provideVexaLocalSecret:withCompletionHandler:",
        "validateDevice:withSecret:completionHandler:",
        "validateTolkForVexa:withCompletionHandler:",
        "cancelVexaValidation:",
        "resetVexaAccountState:",
        "approveVexaFromAnotherDevice:",
        "setMultipleTolksEnabled:withCompletion:",
        "acceptVexaPrompt:withCompletion:",
        "validateRecoveryKey:withCompletionBlock:",
        "cancelValidateRecoveryKeyWithCompletionBlock:",
    };
    // The eleven selectors match the rows declared Out<int64_t, Obj, Obj>, a number followed by
    // two objects. A selector added here should have that same reply, so that a status made for a
    // failure fits the types its block expects.
    return selectors;
}

// Compares the whole reply list, so the error has to be the only value. An operation such as
// setVexaLockrelSyncEnabled:withCompletion:, declared Out<bool, Err>, gives false, and so does one
// whose block receives nothing but a bool.
bool HXUAOperation::repliesLoneError() const { return member.reply == std::vector<WireType>{WireType::Error}; }

const std::vector<HXUAOperation>& HXUAOperations() {
    // Built on the first call, which the language makes safe when several threads race to it, and
    // constant from then on. That is why references and pointers into the table stay good until
    // static objects are destroyed at exit. Nothing that makeOperations() calls may call this
    // function, since entering it again during the initialisation is undefined.
    static const std::vector<HXUAOperation> operations = makeOperations();
    return operations;
}

// Walks the table from the top and returns the first exact match, so a second row with the same
// selector would never be found. The colons count: "getUserHome:" is found, "getUserHome" gives
// nullptr. The pointer refers to the shared table, so the caller must check it for null and must
// not free it.
const HXUAOperation* HXUAOperationForSelector(const std::string& selector) {
    for (const HXUAOperation& op : HXUAOperations()) {
        if (op.member.selector == selector)
            return &op;
    }
    return nullptr;
}

const std::vector<std::string>& HXFDEStateSecretKeys() {
    // The entries of the disk encryption request that its row declares secret to the member
    // description. A key counts only when it is spelled as in the request, and a new secret entry
    // has to be added here to be declared as one. This runs while the operation table is being
    // built, and having a static of its own frees it from any order of initialisation between
    // files.
    static const std::vector<std::string> keys = {"FDEUserPassword", "FDERecoveryKey"};
    return keys;
}

const platform::ipc::MemberDescription& HXUTStartTrampolineMember() {
    // Kept out of the table, so HXUAOperationForSelector() gives nullptr for this selector and
    // HXUAInterfaceBuilder() does not offer it. It is written without operation(), as a plain
    // description with one 32-bit unsigned argument, a bool reply and no secret keys.
    static const platform::ipc::MemberDescription member{"startTrampolineToUID:withCompletionHandler:",
                                                         platform::ipc::wireTypesOf<std::uint32_t>(),
                                                         platform::ipc::wireTypesOf<bool>(),
                                                         {}};
    return member;
}

// Each row names a selector, whether the value is in the reply (true) or among the arguments
// (false), its position counted from zero, and the classes allowed there. The row for
// getLoggedInCirrantUserInfo: reads true and 4: the operation takes no arguments and replies with
// five values, so this is the last of them. A type inserted into or removed from an In or Out list
// shifts the positions, and the rows here must then follow.
const std::vector<HXAgentAllowedClasses>& HXConfigureAgentInterfaceClasses() {
    // Shared by four rows: the argument and the reply of the silent sign-in, the results argument
    // of the finished login, and the first argument of the enrollment. A class added or removed
    // here changes what all four accept.
    static const std::vector<std::string> setA = {"string",
                                                  "number",
                                                  "array",
                                                  "date",
                                                  "data",
                                                  "dictionary",
                                                  "encrypted duplex session",
                                                  "circle-request context",
                                                  "circle-request payload"};
    // Named because it appears in two rows, once for a reply and once for an argument, and the two
    // must not drift apart. It has to equal the selector in the table letter for letter.
    static const char* const kEnroll =
        "beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:";
    // The adjacent literals are joined by the compiler into one selector without a gap, so the
    // split must not lose or double a colon.
    static const char* const kReauth =
        "performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
        "withCompletionHandler:";
    // One selector may have several rows, one for each position. For the silent sign-in, false and
    // 2 is the third argument, authResults, since user and password take positions 0 and 1; true
    // and 1 is the object that follows the bool in its reply. Code that looks up a selector here
    // must therefore not stop at its first row.
    static const std::vector<HXAgentAllowedClasses> rows = {
        {kEnroll, true, 1, {"validation device", "array"}},
        {"provideVexaLocalSecret:withCompletionHandler:", true, 1, {"validation device", "array"}},
        {"validateDevice:withSecret:completionHandler:", true, 1, {"validation device", "array"}},
        {"setMultipleTolksEnabled:withCompletion:", true, 1, {"validation device", "array"}},
        {"acceptVexaPrompt:withCompletion:", true, 1, {"validation device", "array"}},
        {"getLoggedInCirrantUserInfo:", true, 4, {"URL", "dictionary", "string"}},
        {"fetchACAccountForUsername:withCompletionHandler:", true, 0, {"account object", "string"}},
        {kReauth, false, 2, setA},
        {kReauth, true, 1, setA},
        {"finishCirrantLoginWithUsername:authenticationResultsDict:unifiedDelegateResponseDictionary:"
         "withCompletionHandler:",
         false, 1, setA},
        {kEnroll, false, 0, setA},
        {"fetchExpressCloudSettingsWithCompletion:", true, 0, {"dictionary", "express-settings object", "error"}},
        {"getMurrinVoiceProfileForProvider:andCompletionBlock:", false, 0, {"voice-profile provider"}},
        {"getMurrinVoiceProfileForProvider:andCompletionBlock:", true, 0, {"voice profile"}},
        {"setUserLocalePreferencesFromArchive:withCompletionHandler:", false, 0, {"array", "dictionary", "string"}},
        {"persistEnterpriseNetworkTrustForSSID:trustDictionary:withCompletionHandler:",
         false,
         0,
         {"string", "dictionary"}},
    };
    return rows;
}

// Returns a new description on each call, with the members in table order. It carries the members
// alone; the allowed classes come separately from HXConfigureAgentInterfaceClasses().
platform::ipc::InterfaceDescription HXUAInterfaceBuilder() {
    platform::ipc::InterfaceDescription description(kHXUAInterfaceName);
    for (const HXUAOperation& op : HXUAOperations()) description.add(op.member);
    return description;
}

// Offers the same operations under a second interface name, so a row added to the table appears in
// both interfaces without further work.
platform::ipc::InterfaceDescription HXUTInterfaceBuilder() {
    platform::ipc::InterfaceDescription description(kHXUTInterfaceName);
    for (const HXUAOperation& op : HXUAOperations()) description.add(op.member);
    // The one member this interface has beyond the other. It must be added by hand because the
    // loop sees only the table.
    description.add(HXUTStartTrampolineMember());
    return description;
}
